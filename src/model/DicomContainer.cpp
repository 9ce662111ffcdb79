/*
 * Holds the patients of an opened hierarchy and tracks where the current object lies among them as
 * four indices: patient, study, series and image. SetCurrent, SortPatients and PositionsChanged
 * mark the indices stale. UpdatePositions then finds them again by a depth-first search before any
 * query of the current level and before any move. A move steps a copy of the position with
 * StepForward or StepBackward, widening to the next series, study or patient as the scope allows,
 * and wraps at most once. The position is stored only when it names an image.
 */
#include "model/DicomContainer.h"

#include <algorithm>

namespace {

// The last index of a collection of `count` elements; 0 for an empty one, which names no element.
uint64_t LastIndex(size_t count) {
    // For example, 3 elements give 2.
    return count ? count - 1 : 0;
}

// A wide character as the key of the patient sort: lowered when it is A to Z, and ranked as its UTF-16
// code units would be (a character above U+FFFF ranks by its surrogates, below U+E000).
uint64_t SortRank(wchar_t c) {
    // The cast through uint32_t keeps a negative wchar_t from sign-extending. For example, 'B'
    // (0x42) becomes 0x62 << 32. U+1F600 has offset 0xF600 and becomes (0xD83D << 32) | 0xDE00.
    // Every character below U+10000 has zero low bits, so the high half decides first.
    auto value = static_cast<uint64_t>(static_cast<uint32_t>(c));
    if (value >= L'A' && value <= L'Z')
        value += L'a' - L'A';
    if (value < 0x10000)
        return value << 32;
    const uint64_t offset = value - 0x10000;
    return ((0xD800 + (offset >> 10)) << 32) | (0xDC00 + (offset & 0x3FF));
}

// A name that is a prefix of another ranks before it.
bool NameKeyLess(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return SortRank(x) < SortRank(y); });
}

} // namespace

CDicomContainer::CDicomContainer() : CBaseObject(KIND_CONTAINER, 0, L"") {}

CDicomPatient* CDicomContainer::GetPatient(size_t index) const {
    return index < patients.GetCount() ? patients[index].get() : nullptr;
}

DicomPatientPtr CDicomContainer::FindOrAddPatient(const DicomPatientPtr& candidate) {
    // A null candidate is returned as it is and never appended. Otherwise the first patient that
    // IsSamePatient accepts wins.
    if (!candidate)
        return candidate;
    for (const auto& patient : patients)
        if (patient->IsSamePatient(candidate.get()))
            return patient;
    patients.Add(candidate);
    return candidate;
}

bool CDicomContainer::SortPatients(bool ascending) {
    // Equal keys keep their order, so that the same folder always shows the same tree.
    std::stable_sort(patients.begin(), patients.end(),
                     [ascending](const DicomPatientPtr& a, const DicomPatientPtr& b) {
                         const std::wstring& first = a->GetPatientName();
                         const std::wstring& second = b->GetPatientName();
                         return ascending ? NameKeyLess(first, second) : NameKeyLess(second, first);
                     });
    // Sorting moves patients, so patientIndex may no longer name the current patient.
    positionStale = true;
    return true;
}

void CDicomContainer::SetCurrent(CBaseObject* object) {
    // Setting the same object again leaves the positions and their staleness as they are.
    if (object == current)
        return;
    current = object;
    positionStale = true;
}

void CDicomContainer::UpdatePositions() {
    if (!positionStale)
        return;
    // Each index keeps the last place visited at its level. A level searched to its end without a
    // match is set to kNoPosition. When the match is a patient, study or series, the deeper
    // indices keep whatever the earlier iterations left, which may be kNoPosition.
    patientIndex = studyIndex = seriesIndex = imageIndex = 0;
    bool found = false;
    for (size_t i = 0; i < patients.GetCount() && !found; ++i) {
        patientIndex = i;
        CDicomPatient* patient = patients[i].get();
        if (patient == current) {
            found = true;
            break;
        }
        for (size_t j = 0; j < patient->GetStudyCount() && !found; ++j) {
            studyIndex = j;
            CDicomStudy* study = patient->GetStudy(j);
            if (study == current) {
                found = true;
                break;
            }
            for (size_t k = 0; k < study->GetSeriesCount() && !found; ++k) {
                seriesIndex = k;
                CDicomSeries* series = study->GetSeries(k);
                if (series == current) {
                    found = true;
                    break;
                }
                // There is no found test here: the break on a match is enough to leave this loop.
                for (size_t l = 0; l < series->GetImageCount(); ++l) {
                    imageIndex = l;
                    if (series->GetImage(l, false) == current) {
                        found = true;
                        break;
                    }
                    // This runs only after a mismatch, since a match breaks before it. A series
                    // that ends without a match therefore leaves kNoPosition.
                    imageIndex = kNoPosition;
                }
                if (!found)
                    seriesIndex = kNoPosition;
            }
            if (!found)
                studyIndex = kNoPosition;
        }
        // Clearing imageIndex here also covers a patient that has no studies at all.
        if (!found)
            imageIndex = kNoPosition;
    }
    // Without a match the positions stay stale. The search runs again on the next query, and Move
    // gives null.
    if (found)
        positionStale = false;
}

CDicomPatient* CDicomContainer::GetCurrentPatient() {
    UpdatePositions();
    return patientIndex < patients.GetCount() ? patients[patientIndex].get() : nullptr;
}

CDicomStudy* CDicomContainer::GetCurrentStudy() {
    CDicomPatient* patient = GetCurrentPatient();
    return patient ? patient->GetStudy(studyIndex) : nullptr;
}

CDicomSeries* CDicomContainer::GetCurrentSeries() {
    CDicomStudy* study = GetCurrentStudy();
    return study ? study->GetSeries(seriesIndex) : nullptr;
}

CDCMImageObject* CDicomContainer::GetCurrentImage() {
    CDicomSeries* series = GetCurrentSeries();
    return series ? series->GetImage(imageIndex, true) : nullptr;
}

// Neither current nor positionStale changes here. Move calls this only after UpdatePositions has
// found fresh positions.
void CDicomContainer::SetPosition(const Position& position) {
    patientIndex = position.patient;
    studyIndex = position.study;
    seriesIndex = position.series;
    imageIndex = position.image;
}

CDCMImageObject* CDicomContainer::ImageAt(const Position& position) const {
    CDicomPatient* patient = GetPatient(position.patient);
    CDicomStudy* study = patient ? patient->GetStudy(position.study) : nullptr;
    CDicomSeries* series = study ? study->GetSeries(position.series) : nullptr;
    return series ? series->GetImage(position.image, false) : nullptr;
}

// Scope 1 stays in the series, 2 may go to the next series, 3 to the next study and 4 to the next
// patient. For example, at image 2 of a 3-image series, scope 1 gives false, while scope 2 with a
// following series gives series + 1, image 0. The new place may hold no image, and Move then steps
// again.
bool CDicomContainer::StepForward(Position& p, int scope) const {
    CDicomPatient* patient = GetPatient(p.patient);
    CDicomStudy* study = patient ? patient->GetStudy(p.study) : nullptr;
    CDicomSeries* series = study ? study->GetSeries(p.series) : nullptr;
    if (series && p.image + 1 < series->GetImageCount()) {
        ++p.image;
        return true;
    }
    if (scope > 1 && study && p.series + 1 < study->GetSeriesCount()) {
        ++p.series;
        p.image = 0;
        return true;
    }
    if (scope > 2 && patient && p.study + 1 < patient->GetStudyCount()) {
        ++p.study;
        p.series = p.image = 0;
        return true;
    }
    if (scope > 3 && p.patient + 1 < patients.GetCount()) {
        ++p.patient;
        p.study = p.series = p.image = 0;
        return true;
    }
    return false;
}

// A previous series is entered at its last image. A previous study or patient is entered at its
// last series and image through WrapToLast. For a study, scope 2 limits that to the series and the
// image.
bool CDicomContainer::StepBackward(Position& p, int scope) const {
    CDicomPatient* patient = GetPatient(p.patient);
    CDicomStudy* study = patient ? patient->GetStudy(p.study) : nullptr;
    if (p.image > 0) {
        --p.image;
        return true;
    }
    if (scope > 1 && study && p.series > 0) {
        --p.series;
        CDicomSeries* series = study->GetSeries(p.series);
        p.image = LastIndex(series ? series->GetImageCount() : 0);
        return true;
    }
    if (scope > 2 && patient && p.study > 0) {
        --p.study;
        p.series = p.image = 0;
        WrapToLast(p, SCOPE_STUDY);
        return true;
    }
    if (scope > 3 && p.patient > 0) {
        --p.patient;
        WrapToLast(p, SCOPE_PATIENT);
        return true;
    }
    return false;
}

// Only the levels inside the scope are reset: scope 1 resets just the image, and scope 4 resets
// all four levels.
void CDicomContainer::WrapToFirst(Position& p, int scope) const {
    p.image = 0;
    if (scope > 1)
        p.series = 0;
    if (scope > 2)
        p.study = 0;
    if (scope > 3)
        p.patient = 0;
}

// Each level is taken from the level above it, already set, so the order is top-down. An empty
// level gives 0.
void CDicomContainer::WrapToLast(Position& p, int scope) const {
    if (scope > 3)
        p.patient = LastIndex(patients.GetCount());
    CDicomPatient* patient = GetPatient(p.patient);
    if (scope > 2)
        p.study = LastIndex(patient ? patient->GetStudyCount() : 0);
    CDicomStudy* study = patient ? patient->GetStudy(p.study) : nullptr;
    if (scope > 1)
        p.series = LastIndex(study ? study->GetSeriesCount() : 0);
    CDicomSeries* series = study ? study->GetSeries(p.series) : nullptr;
    p.image = LastIndex(series ? series->GetImageCount() : 0);
}

CDCMImageObject* CDicomContainer::Move(bool forward, bool wrap, int scope) {
    UpdatePositions();
    if (positionStale)
        return nullptr;
    // For example, a scope of 0 becomes 1 and a scope of 7 becomes 4.
    scope = std::clamp(scope, static_cast<int>(SCOPE_SERIES), static_cast<int>(SCOPE_ALL));
    Position position = GetPosition();
    if (position.patient == kNoPosition || position.study == kNoPosition || position.series == kNoPosition ||
        position.image == kNoPosition)
        return nullptr;
    // Steps go on past levels that hold no image; positions only grow (or shrink) between wraps, and
    // there is at most one wrap, so the walk ends.
    bool wrapped = false;
    // With one image in scope and wrap on, the step fails, the wrap returns to that same image,
    // and it is returned again.
    for (;;) {
        const bool moved = forward ? StepForward(position, scope) : StepBackward(position, scope);
        if (!moved) {
            if (!wrap || wrapped)
                return nullptr;
            if (forward)
                WrapToFirst(position, scope);
            else
                WrapToLast(position, scope);
            wrapped = true;
        }
        if (ImageAt(position))
            break;
    }
    // The stored position changes only when an image was found. A null result leaves it unchanged.
    SetPosition(position);
    // Not loaded: steps that come faster than images load pass over most of them.
    return ImageAt(position);
}

CDCMImageObject* CDicomContainer::MoveNext(bool wrap, int scope) {
    return Move(true, wrap, scope);
}

CDCMImageObject* CDicomContainer::MovePrevious(bool wrap, int scope) {
    return Move(false, wrap, scope);
}
