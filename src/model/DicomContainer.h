#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/BaseObject.h"
#include "model/Collection.h"
#include "model/DicomPatient.h"

using DicomPatientPtr = std::shared_ptr<CDicomPatient>;

// The root of an opened hierarchy: its patients, and where the current image lies among them so that
// moving to the next or previous image can stay within a series, a study, a patient or go across all.
class CDicomContainer : public CBaseObject {
public:
    // How far a move may go once the current series is exhausted.
    enum MoveScope : int { SCOPE_SERIES = 1, SCOPE_STUDY = 2, SCOPE_PATIENT = 3, SCOPE_ALL = 4 };
    // The position value of a level that holds no current object.
    static constexpr uint64_t kNoPosition = ~uint64_t(0);

    CDicomContainer();

    void Draw(std::shared_ptr<CGraphics>) override {}

    size_t GetPatientCount() const { return patients.GetCount(); }
    CDicomPatient* GetPatient(size_t index) const;
    TCollection<DicomPatientPtr>& GetPatients() { return patients; }
    // The first patient that is the same as `candidate`, or `candidate` itself after appending it.
    DicomPatientPtr FindOrAddPatient(const DicomPatientPtr& candidate);
    // Orders the patients by name, ignoring the case of A to Z; always true.
    bool SortPatients(bool ascending);

    void SetCurrent(CBaseObject* object);
    // The tree changed shape (an image or series joined it): the positions are found again.
    void PositionsChanged() { positionStale = true; }
    CBaseObject* GetCurrent() const { return current; }
    CDicomPatient* GetCurrentPatient();
    CDicomStudy* GetCurrentStudy();
    CDicomSeries* GetCurrentSeries();
    // The image at the current position, loaded if it was not.
    CDCMImageObject* GetCurrentImage();

    // Move the position to the next or previous image within `scope` (1 to 4; below 1 is 1, above 4
    // is 4) and return that image, not loaded (the caller loads what it shows); null when there is none and
    // `wrap` is off. Levels without images are passed over. The current object is left as it is: the caller
    // makes the image current.
    CDCMImageObject* MoveNext(bool wrap, int scope);
    CDCMImageObject* MovePrevious(bool wrap, int scope);

    uint64_t GetPatientIndex() const { return patientIndex; }
    uint64_t GetStudyIndex() const { return studyIndex; }
    uint64_t GetSeriesIndex() const { return seriesIndex; }
    uint64_t GetImageIndex() const { return imageIndex; }

    // Something the hierarchy's files depend on (the folder a ZIP file was extracted into), kept as
    // long as the hierarchy.
    void KeepAlive(std::shared_ptr<void> owner) { keptAlive.push_back(std::move(owner)); }

private:
    std::vector<std::shared_ptr<void>> keptAlive;
    struct Position {
        uint64_t patient, study, series, image;
        bool operator==(const Position& other) const {
            return patient == other.patient && study == other.study && series == other.series &&
                   image == other.image;
        }
    };

    // Finds the four positions of `current` again when they are stale.
    void UpdatePositions();
    Position GetPosition() const { return {patientIndex, studyIndex, seriesIndex, imageIndex}; }
    void SetPosition(const Position& position);
    // The image a position names, without loading it.
    CDCMImageObject* ImageAt(const Position& position) const;
    // One step of the move in either direction; false when the scope has no further place.
    bool StepForward(Position& position, int scope) const;
    bool StepBackward(Position& position, int scope) const;
    // The first or last place of the scope around `position`.
    void WrapToFirst(Position& position, int scope) const;
    void WrapToLast(Position& position, int scope) const;
    CDCMImageObject* Move(bool forward, bool wrap, int scope);

    TCollection<DicomPatientPtr> patients;
    uint64_t patientIndex = 0;
    uint64_t studyIndex = 0;
    uint64_t seriesIndex = 0;
    uint64_t imageIndex = 0;
    CBaseObject* current = nullptr;
    bool positionStale = false;
};
