#pragma once

#include <cstdint>
#include <string>

#include <dcmtk/dcmdata/dctagkey.h>

// The actions of the standard's Basic Application Level Confidentiality Profile (PS3.15 Annex E,
// Table E.1-1), one row per attribute, as the standard writes them: "X" remove, "Z" empty, "D" a
// dummy value, "U" a new UID kept consistent across the export, "K" keep, and the choices "X/Z",
// "Z/D", "X/D", "X/Z/D", "X/Z/U*".
struct CDeidentificationRule {
    uint16_t group;
    uint16_t element;
    const char* action;
    const char* name;
    // Cleaned by the standard's Clean Descriptors option: free text that describes the study.
    bool descriptor;
};

// What is done to one element.
enum class EDeidentifyAction { Keep, Remove, Empty, Dummy, NewUid, Process };

// The rule for a standard tag; null when the profile does not name it (the element is kept).
const CDeidentificationRule* FindDeidentificationRule(const DcmTagKey& tag);
// Every rule, in tag order; `count` receives their number.
const CDeidentificationRule* GetDeidentificationRules(size_t& count);

struct CDeidentifyOptions {
    // Dates and times (DA, DT, TM) kept: the Retain Longitudinal Temporal Information Full Dates Option.
    bool keepDates = false;
    // The descriptions of the study, series and protocol kept.
    bool keepDescriptions = false;
    // Private elements of known-safe creators kept (numeric values only); others are always removed.
    bool keepPrivate = false;
};

// The one action for an element under the profile and the options: a choice of actions is resolved
// to the one that keeps the element's presence (and so the object's conformance) without its
// content: "Z" where offered, else "X", else "D". A sequence the profile keeps, or allows to keep
// with new UIDs, is processed item by item (`Process`). `vr` is the element's value representation
// name ("DA", "SQ", ...).
EDeidentifyAction ResolveDeidentifyAction(const DcmTagKey& tag, const std::string& vr,
                                          const CDeidentifyOptions& options);

// Whether a private element of `creator` may be kept under the Retain Safe Private option.
bool IsSafePrivateCreator(const std::string& creator);
