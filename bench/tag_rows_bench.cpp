// Prints how long the rows of the tags listing take for data sets with thousands of elements: a flat
// data set of national-text elements, and one whose sequence holds thousands of items, each beside the
// time of a bare DCMTK walk over the same objects.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcstack.h>

#include "model/DicomTagRows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times seven runs of `work` and returns the middle one after sorting (index 3), so a single slow
// or fast run does not move the figure.
double MedianMilliseconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Private elements fill odd groups 200 at a time, each group with its creator at (gggg,0010); for
// example i = 450 goes to group 0x0015, element 0x1032.
void FlatDataset(DcmDataset& dataset, int count) {
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    for (int i = 0; i < count; ++i) {
        const Uint16 group = static_cast<Uint16>(0x0011 + 2 * (i / 200));
        const Uint16 element = static_cast<Uint16>(0x1000 + i % 200);
        // The creator is put again on every pass; putAndInsertString replaces an existing element
        // by default, so each group keeps one.
        dataset.putAndInsertString(DcmTag(group, 0x0010, EVR_LO), "CREATOR");
        dataset.putAndInsertString(DcmTag(group, element, EVR_LO), "M\xfcller und S\xf6hne");
    }
}

void SequenceDataset(DcmDataset& dataset, int items) {
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    for (int i = 0; i < items; ++i) {
        DcmItem* item = nullptr;
        // Item number -2 makes DCMTK append a new item and point `item` at it, so the sequence
        // grows by one each pass.
        dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
        item->putAndInsertString(DCM_ReferencedSOPClassUID, "1.2.840.10008.5.1.4.1.1.2");
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.4.5.6.7.8.9");
        item->putAndInsertString(DCM_CodeMeaning, "\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
        item->putAndInsertUint16(DCM_ReferencedFrameNumber, 1);
    }
}

size_t BareWalk(DcmDataset& dataset) {
    size_t count = 0;
    DcmStack stack;
    // Descending into sequences counts the sequence, its items and their elements too, the same
    // objects the tag rows cover.
    while (dataset.nextObject(stack, OFTrue).good())
        ++count;
    return count;
}

void Report(const char* name, DcmDataset& dataset) {
    size_t rows = 0, objects = 0;
    // Every run overwrites `rows` and `objects` with the same count, so the last run's value is
    // printed.
    const double build = MedianMilliseconds([&] { rows = CDicomTagRows::Build(&dataset).size(); });
    const double walk = MedianMilliseconds([&] { objects = BareWalk(dataset); });
    // The per-row figure is build time over rows, for example 20 ms over 10,000 rows gives 2.00
    // us; no rows prints 0.
    std::printf("%-28s %7zu objects %7zu rows  rows %8.2f ms  bare walk %6.2f ms  %6.2f us/row\n", name,
                objects, rows, build, walk, rows ? build * 1000 / rows : 0.0);
}

} // namespace

int main() {
    for (int count : {1000, 10000}) {
        DcmDataset dataset;
        FlatDataset(dataset, count);
        char name[64];
        std::snprintf(name, sizeof name, "flat, %d LO elements", count);
        Report(name, dataset);
    }
    for (int items : {1000, 5000}) {
        DcmDataset dataset;
        SequenceDataset(dataset, items);
        char name[64];
        std::snprintf(name, sizeof name, "sequence of %d items", items);
        Report(name, dataset);
    }
    return 0;
}
