#pragma once

class CVelmoraDoc;

// Shows the demo's reading layout when `document` holds the demo head patient: its current axial,
// coronal and sagittal series and its prior axial in a 2x2 grid, the axial active, with
// synchronisation on. The layout remembered for the next document stays as it was. False, and
// nothing changes, for any other document.
bool ShowDemoReadingLayout(CVelmoraDoc& document);
