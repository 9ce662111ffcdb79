#pragma once

#include <memory>
#include <string>

class CGraphics;

// Kind codes: tell the concrete class of a model object without a run-time type query.
enum ObjectKind : int {
    KIND_ANNOTATION = 0,
    KIND_DICOM_IMAGE = 1,
    KIND_PICTURE_IMAGE = 2,
    KIND_SERIES = 3,
    KIND_STUDY = 4,
    KIND_PATIENT = 5,
    KIND_CONTAINER = 6,
};

// The rectangle an object occupies when drawn, in the units of its drawing context.
struct CBounds {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// Root of every node of the model: hierarchy nodes, images and annotations.
class CBaseObject {
public:
    CBaseObject(int kind, int tag, std::wstring name);
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    virtual void Draw(std::shared_ptr<CGraphics> graphics) = 0;
    // Orientation changes; only images override them. False means nothing changed.
    virtual bool Flip(bool horizontal);
    virtual bool Rotate90(bool left);
    virtual bool RestoreOrientation();

    std::wstring GetName() const { return name; }
    void SetName(std::wstring value) { name = std::move(value); }
    int GetKind() const { return kind; }
    int GetTag() const { return tag; }
    CBounds GetBounds() const { return bounds; }
    // Width and height are not checked: a negative width gives right < left.
    void SetBounds(float x, float y, float width, float height);

    bool IsImage() const { return kind == KIND_DICOM_IMAGE || kind == KIND_PICTURE_IMAGE; }

protected:
    int tag;
    std::wstring name;
    CBounds bounds;

private:
    const int kind;
};
