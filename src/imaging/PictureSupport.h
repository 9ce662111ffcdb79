#pragma once

// Registers the picture-file handlers (BMP, GIF, JPEG, PNG, TIFF, ...) once per process.
// Needs wxWidgets initialised (wxInitializer or a running wxApp); no display is needed.
void InitPictureSupport();
