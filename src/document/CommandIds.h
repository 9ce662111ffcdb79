#pragma once

// Every command id, one name per number. The numbers are fixed: settings, saved tool-bar layouts
// and the platform's own commands use them. What a command shows (menu text, tool tip, key, icon)
// is in app/CommandCatalogue.cpp.
enum CommandId : unsigned {
    // Platform commands (file, edit, window, help, panes)
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FIRST = 57616, // the recent-file entries, four of them
    ID_FILE_MRU_LAST = 57619,
    ID_EDIT_FIRST = 57632, // the platform's edit commands, which a tool claims while the mouse works
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_LAST = 57644,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORIZONTAL = 57651,
    ID_WINDOW_TILE_VERTICAL = 57652,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57667,
    ID_HELP_CONTEXT = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_NEXT_PANE = 57680,
    ID_PREVIOUS_PANE = 57681,
    ID_VIEW_TOOLBARS = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    // Frame
    ID_CUSTOMIZE = 165,
    ID_WINDOW_MANAGER = 166,
    ID_LOOK_FIRST = 169, // the application looks, 169 to 177
    ID_LOOK_LAST = 177,
    ID_FULL_SCREEN = 32789,
    ID_PROGRESS = 32817, // the status bar's progress bar

    // Opening and saving
    ID_OPEN_DICOMDIR = 40038,
    ID_OPEN_ZIP = 40052,
    ID_SCAN_FOLDER = 32792,
    ID_QUERY_RETRIEVE = 40090,
    ID_SAVE_DICOMDIR = 32811,
    ID_EXPORT_PICTURE = 32790,
    ID_EXPORT_CLIPBOARD = 32791,
    ID_EXPORT_VIDEO = 32806,
    ID_COPY_IMAGE = 40035,
    ID_PREFERENCES = 32779,

    // Help
    ID_CHECK_UPDATES = 40004,
    ID_HELP_FEEDBACK = 40002,
    ID_HELP_WEBSITE = 40003,
    ID_HELP_DONATE = 40033,
    ID_HELP_HISTORY = 40034,
    ID_LANGUAGE_ENGLISH = 40025,
    ID_LANGUAGE_BULGARIAN_PICTURE = 40026, // the Bulgarian flag's number in the picture list
    ID_LANGUAGE_BULGARIAN = 40027,
    ID_LANGUAGE_GERMAN = 40028,
    ID_LANGUAGE_FRENCH = 40029,

    // Tool modes
    ID_TOOL_PAN = 32793,
    ID_TOOL_SELECT = 32798, // also the Esc key
    ID_TOOL_WINDOW_LEVEL = 32799,
    ID_TOOL_ZOOM = 40001,
    ID_TOOL_FRAME = 40023,
    ID_MEASURE_RECTANGLE = 32780,
    ID_MEASURE_ELLIPSE = 32785,
    ID_MEASURE_DISTANCE = 32783,
    ID_TOOL_CALIBRATION = 40050,
    ID_MEASURE_ANGLE = 32784,
    ID_MEASURE_FREE_HAND = 32782,
    ID_MEASURE_PIXEL = 32786,
    ID_ARROW = 32787,
    ID_TEXT = 32781,

    // Annotations
    ID_SHOW_ANNOTATIONS = 40045,
    ID_DELETE_ALL_ANNOTATIONS = 40043,
    ID_DELETE_SELECTED = 40046, // also the Delete key
    ID_OPTIONS_MEASURE = 40057,

    // The image view
    ID_VIEW_OVERLAY = 32801,
    ID_VIEW_FIT = 32794,
    ID_VIEW_ACTUAL_SIZE = 32795,
    ID_VIEW_CUSTOM_ZOOM = 32802,       // also the status bar's zoom pane and a click on it
    ID_VIEW_ZOOM_SLIDER = 40031,       // the status bar's zoom slider
    ID_VIEW_SERIES_THUMBNAILS = 40140, // shows and hides the series thumbnail pane
    ID_ANIM_PLAY = 40021,
    ID_ANIM_REVERSE = 40022,
    ID_ANIM_PAUSE = 40020,
    ID_ANIM_STOP = 40019,
    ID_ANIM_OPTIONS = 32810,
    ID_PREVIOUS_PLANE = 32807,
    ID_NEXT_PLANE = 32808,
    ID_NEXT_IMAGE = 40036,
    ID_PREVIOUS_IMAGE = 40037,
    ID_DICOM_TAGS = 40018,
    ID_PANE_IMAGE_SIZE = 32818, // status-bar panes
    ID_PANE_PLANE = 32819,

    // Image
    ID_IMAGE_SIZE = 40005,
    ID_FLIP_HORIZONTAL = 32774,
    ID_FLIP_VERTICAL = 32775,
    ID_ROTATE_LEFT = 32776,
    ID_ROTATE_RIGHT = 32777,
    ID_RESTORE_ORIENTATION = 32778,
    ID_RESET_CALIBRATION = 40060,

    // Windowing
    ID_WINDOW_EDIT = 32800,
    ID_INVERSE = 32812,
    ID_CUSTOM_LEVEL_PLACEHOLDER = 32820, // the context menu's place for the presets
    ID_PRESET_FIRST = 32821,             // one per preset, up to twenty
    ID_PRESET_LAST = 32840,
    ID_WINDOW_DEFAULT = 32841,
    ID_WINDOW_AUTO = 32842,
    ID_SAVE_PRESET = 32843,
    ID_PRESET_COMBO = 32844,

    // Filters
    ID_BLUR = 32813,
    ID_SHARPEN = 32814,
    ID_MORPH_EDGE = 32816,
    ID_BLUR_MORE = 40006,
    ID_MOTION_BLUR = 40007,
    ID_AVERAGE = 40008,
    ID_GAUSSIAN_BLUR = 40009,
    ID_UNSHARP_MASK = 40010,
    ID_CANNY = 40011,
    ID_DILATION = 40012,
    ID_OPENING = 40013,
    ID_CLOSING = 40014,
    ID_EROSION = 40015,
    ID_EDGE_SOBEL = 40016,
    ID_LAPLACIAN = 40017,

    // The browser pane: its drop-down tool and the two sort orders of its menu
    ID_SORT_MENU = 40053,
    ID_SORT_ASCENDING = 40055,
    ID_SORT_DESCENDING = 40056,
};
