#pragma once

#include <dcmtk/dcmdata/dcxfer.h>

class DcmItem;

// Gives every element of `item` (and of its sequences' items) that was read with VR UN, and whose tag
// the data dictionary knows, the dictionary's VR: its value is decoded again as if the file had been
// written with that VR, in the byte order of `xfer` (the file's transfer syntax; a sequence's value is
// implicit VR little endian, as the standard has it). An element whose value does not fit the VR (a
// length that is no multiple of the value size, a sequence that cannot be parsed or could nest too
// deep to parse safely) stays UN.
void ApplyDictionaryVRs(DcmItem& item, E_TransferSyntax xfer);
