#include "app/VelmoraApp.h"

wxIMPLEMENT_APP(CVelmoraApp);
