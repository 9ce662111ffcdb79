/*
 * Keeps the viewer's preferences: each value lives in an ISettingsStore under a fixed key, and the
 * grouped records (animation, picture and video export, annotation colours) are also cached in
 * members. The Is getters, the folder getters and the overlay colour re-read the store and refresh
 * their member, while setters write both. Frame rates and memory limits are clamped both when read
 * and when written. LoadAll and SaveAll move everything between store, preset file and members at
 * once, the preset file's location coming from the path table.
 */
#include "app/VLSetting.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/MemorySettingsStore.h"
#include "app/VLPath.h"
#include "app/WindowLevelPresets.h"
#include "export/PrintOptions.h"
#include "imaging/DicomSupport.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/UserFolders.h"
#include "util/Utf8.h"

namespace {
const wchar_t kLastSaveDir[] = L"LastSaveDir";
const wchar_t kLastOpenDir[] = L"LastOpenDir";
const wchar_t kUseLastOpen[] = L"UseLastOpen";
const wchar_t kUseLastSave[] = L"UseLastSave";
const wchar_t kShowMaximized[] = L"ShowMaximized";
const wchar_t kShowSplash[] = L"ShowSplash";
const wchar_t kDefaultViewerDlg[] = L"DefaultViewerDlg";
const wchar_t kAnimTarget[] = L"anim_animTarget";
const wchar_t kAnimFramesPerSecond[] = L"anim_nFramePerSecond";
const wchar_t kAnimAllFrames[] = L"anim_bAllFrame";
const wchar_t kAnimLoop[] = L"anim_bLoop";
const wchar_t kImageTarget[] = L"exp_image_target";
const wchar_t kImageFormat[] = L"exp_image_format";
const wchar_t kImageFrame[] = L"exp_image_frame";
const wchar_t kImageSubfolder[] = L"exp_image_subfolder";
const wchar_t kVideoTarget[] = L"exp_video_target";
const wchar_t kVideoCompression[] = L"exp_video_compression";
const wchar_t kVideoFrameCount[] = L"exp_video_frame_count";
const wchar_t kVideoFrame[] = L"exp_video_frame";
const wchar_t kAnnotColor[] = L"annot_color";
const wchar_t kAnnotHandleColor[] = L"annot_handle_color";
const wchar_t kAnnotTextColor[] = L"annot_text_color";
const wchar_t kOverlayColor[] = L"overlay_color";
const wchar_t kUpdateHost[] = L"update_host";
const wchar_t kUpdatePath[] = L"update_path";
const wchar_t kUpdateTimeout[] = L"update_timeout";
// The most memory in megabytes the decoded pixels of one image may take; 0: a quarter of physical memory.
const wchar_t kDecodedPixelLimit[] = L"decoded_pixel_limit_mb";
// The memory in megabytes a document's loaded images may hold; 0: the image cache's default.
const wchar_t kImageCache[] = L"image_cache_mb";

// The host keeps its scheme and the path has no leading slash, since the update checker puts the
// slash between them.
const wchar_t kDefaultUpdateHost[] = L"https://velmora.org";
const wchar_t kDefaultUpdatePath[] = L"downloads/version.xml";
const int kDefaultUpdateTimeout = 30000;

const uint32_t kDefaultOverlayColor = 0xFFFFFF;

// A timer period of 1000 / rate needs a rate of at least one frame per second.
int AtLeastOneFrame(int framesPerSecond) {
    return std::max(framesPerSecond, 1);
}

// Colours travel through the int store by a plain cast; a value such as 0xFFFFFFFF is stored as -1
// and comes back as the same 32 bits through StoredToColor.
int ColorToStored(uint32_t color) {
    return static_cast<int>(color);
}
uint32_t StoredToColor(int value) {
    return static_cast<uint32_t>(value);
}

// Multiplies and divides with rounding to the nearest integer, halves away from zero.
int MultiplyDivide(int number, int numerator, int denominator) {
    // Computed in double so number * numerator cannot overflow int; lround then turns 12.5 into
    // 13.
    const double exact = static_cast<double>(number) * numerator / denominator;
    return static_cast<int>(std::lround(exact));
}
} // namespace

// A null store is replaced by an in-memory one, so store is never null; the folders start at the
// table's documents folder and stay empty when there is no table.
CVLSetting::CVLSetting(std::shared_ptr<ISettingsStore> store)
    : store(store ? std::move(store) : std::make_shared<CMemorySettingsStore>()),
      printOptions(std::make_shared<CPrintOptions>()) {
    if (auto table = Paths()) {
        saveFolder = table->GetDocumentsFolder();
        openFolder = table->GetDocumentsFolder();
    }
}

CVLSetting::~CVLSetting() = default;

// Same null rule as the constructor.
void CVLSetting::SetStore(std::shared_ptr<ISettingsStore> value) {
    store = value ? std::move(value) : std::make_shared<CMemorySettingsStore>();
}

void CVLSetting::SetPaths(std::shared_ptr<CVLPath> value) {
    paths = std::move(value);
}

// An injected table wins; otherwise the process-wide one, which may be null.
std::shared_ptr<CVLPath> CVLSetting::Paths() const {
    return paths ? paths : GetPaths();
}

bool CVLSetting::ReadBool(const wchar_t* key, bool defaultValue) const {
    // Only a stored 1 reads as true; a stored 2 or -1 reads false.
    return store->ReadInt(key, defaultValue ? 1 : 0) == 1;
}

void CVLSetting::WriteBool(const wchar_t* key, bool value) {
    store->WriteInt(key, value ? 1 : 0);
}

// The overlay font is reset first and the pixel limit is applied only after the records are read;
// the result is the preset file's alone.
bool CVLSetting::LoadAll() {
    InitOverlayFont();
    const bool loaded = LoadPresetFile();
    ReadRecords();
    ApplyDecodedPixelLimit();
    return loaded;
}

bool CVLSetting::SaveAll() {
    const bool saved = SavePresetFile();
    // Rewrites every cached record through its setter, so clamped values reach the store.
    WriteRecords();
    return saved;
}

CPresetFilePaths CVLSetting::GetPresetFilePaths() const {
    const auto table = Paths();
    // Without a table, both paths are left as CPresetFilePaths gives them.
    if (!table)
        return CPresetFilePaths();
    // A path table that was not filled (tests) still names the running program.
    const std::wstring& executable = table->GetPath(PATH_EXECUTABLE);
    // An explicitly set programDataFolder wins over the one derived from the executable.
    const std::wstring data =
        !programDataFolder.empty()
            ? programDataFolder
            : GetProgramDataFolder(executable.empty() ? GetExecutablePath() : executable);
    return ChoosePresetFilePaths(table->GetAppConfigFolder(), table->GetExecutableFolder(), data);
}

CWindowLevelPresets& CVLSetting::GetPresets() {
    if (!presets)
        presets = std::make_unique<CWindowLevelPresets>();
    return *presets;
}

bool CVLSetting::LoadPresetFile() {
    // The list is created before the table check, so GetPresets has a list even when loading
    // fails.
    CWindowLevelPresets& list = GetPresets();
    if (!Paths())
        return false;
    return list.LoadPresets(GetPresetFilePaths().readPath);
}

bool CVLSetting::SavePresetFile() {
    // Nothing to save when no list was ever created.
    if (!Paths() || !presets)
        return false;
    const std::wstring path = GetPresetFilePaths().writePath;
    // An empty write path fails the save without touching the disk.
    if (path.empty())
        return false;
    // The user's folder may not exist yet; an unchanged list writes nothing, so needs none.
    if (presets->IsModified())
        CreateDirectories(GetFolder(path));
    return presets->SavePresets(path);
}

void CVLSetting::ReadRecords() {
    // Defaults apply only to keys the store lacks; frame rates read as 0 or less become 1.
    animation.target = store->ReadInt(kAnimTarget, 4);
    animation.framesPerSecond = AtLeastOneFrame(store->ReadInt(kAnimFramesPerSecond, 25));
    animation.allFrames = ReadBool(kAnimAllFrames, true);
    animation.loop = ReadBool(kAnimLoop, true);

    pictureExport.target = store->ReadInt(kImageTarget, 0);
    pictureExport.format = store->ReadInt(kImageFormat, 3);
    pictureExport.separateFrames = ReadBool(kImageFrame, true);
    pictureExport.subFolders = ReadBool(kImageSubfolder, true);

    videoExport.target = store->ReadInt(kVideoTarget, 0);
    videoExport.noCompression = ReadBool(kVideoCompression, false);
    videoExport.framesPerSecond = AtLeastOneFrame(store->ReadInt(kVideoFrameCount, 25));
    videoExport.eachFrame = ReadBool(kVideoFrame, true);

    annotationColors.lineColor = StoredToColor(store->ReadInt(kAnnotColor, ColorToStored(0x00FFFF)));
    annotationColors.handleColor = StoredToColor(store->ReadInt(kAnnotHandleColor, ColorToStored(0x0000FF)));
    annotationColors.textColor = StoredToColor(store->ReadInt(kAnnotTextColor, ColorToStored(0xFFFFFF)));
}

void CVLSetting::WriteRecords() {
    SetAnimation(animation);
    SetPictureExport(pictureExport);
    SetVideoExport(videoExport);
    SetAnnotationColors(annotationColors);
}

void CVLSetting::SetAnimation(const CAnimationSettings& value) {
    animation = value;
    // Clamped before writing, so a requested rate of 0 is both cached and stored as 1.
    animation.framesPerSecond = AtLeastOneFrame(value.framesPerSecond);
    store->WriteInt(kAnimTarget, animation.target);
    store->WriteInt(kAnimFramesPerSecond, animation.framesPerSecond);
    WriteBool(kAnimAllFrames, animation.allFrames);
    WriteBool(kAnimLoop, animation.loop);
}

// Unlike animation and video, nothing here is clamped, so target and format are stored as given.
void CVLSetting::SetPictureExport(const CPictureExportSettings& value) {
    pictureExport = value;
    store->WriteInt(kImageTarget, value.target);
    store->WriteInt(kImageFormat, value.format);
    WriteBool(kImageFrame, value.separateFrames);
    WriteBool(kImageSubfolder, value.subFolders);
}

void CVLSetting::SetVideoExport(const CVideoExportSettings& value) {
    videoExport = value;
    videoExport.framesPerSecond = AtLeastOneFrame(value.framesPerSecond);
    store->WriteInt(kVideoTarget, videoExport.target);
    WriteBool(kVideoCompression, videoExport.noCompression);
    store->WriteInt(kVideoFrameCount, videoExport.framesPerSecond);
    WriteBool(kVideoFrame, videoExport.eachFrame);
}

void CVLSetting::SetAnnotationColors(const CAnnotationColors& value) {
    annotationColors = value;
    store->WriteInt(kAnnotColor, ColorToStored(value.lineColor));
    store->WriteInt(kAnnotHandleColor, ColorToStored(value.handleColor));
    store->WriteInt(kAnnotTextColor, ColorToStored(value.textColor));
}

void CVLSetting::InitOverlayFont() {
    // Starts from a default CCharFormat, so fields not set below, such as pitchAndFamily, are
    // reset to that default.
    overlayFont = CCharFormat();
    overlayFont.mask = CHARFORMAT_BOLD | CHARFORMAT_ITALIC | CHARFORMAT_UNDERLINE | CHARFORMAT_STRIKEOUT |
                       CHARFORMAT_CHARSET | CHARFORMAT_FACE | CHARFORMAT_COLOR | CHARFORMAT_SIZE;
    overlayFont.effects = 0;
    // In twips: 200 is 10 points.
    overlayFont.height = 200;
    overlayFont.textColor = kDefaultOverlayColor;
    overlayFont.charSet = 0;
    overlayFont.faceName = L"Courier New";
}

uint32_t CVLSetting::GetOverlayColor() {
    // Not const: the stored colour also refreshes overlayFont.textColor.
    overlayFont.textColor = StoredToColor(store->ReadInt(kOverlayColor, ColorToStored(kDefaultOverlayColor)));
    return overlayFont.textColor;
}

void CVLSetting::SetOverlayColor(uint32_t color) {
    overlayFont.textColor = color;
    store->WriteInt(kOverlayColor, ColorToStored(color));
}

CFontDescription CVLSetting::GetOverlayFont(int pixelsPerInchY) const {
    CFontDescription font;
    // Twips are 1/20 point, points 1/72 inch.
    font.height = -MultiplyDivide(overlayFont.height, pixelsPerInchY, 72 * 20);
    font.weight = (overlayFont.effects & CHARFORMAT_BOLD) ? 700 : 400;
    font.italic = (overlayFont.effects & CHARFORMAT_ITALIC) != 0;
    font.underline = (overlayFont.effects & CHARFORMAT_UNDERLINE) != 0;
    font.strikeOut = (overlayFont.effects & CHARFORMAT_STRIKEOUT) != 0;
    font.charSet = overlayFont.charSet;
    font.pitchAndFamily = overlayFont.pitchAndFamily;
    font.faceName = overlayFont.faceName;
    return font;
}

bool CVLSetting::IsShowSplash() {
    // Each Is getter re-reads the store, so a change written to the store elsewhere shows up on
    // the next call.
    showSplash = ReadBool(kShowSplash, true);
    return showSplash;
}

void CVLSetting::SetShowSplash(bool value) {
    showSplash = value;
    WriteBool(kShowSplash, value);
}

bool CVLSetting::IsUseLastOpen() {
    useLastOpen = ReadBool(kUseLastOpen, true);
    return useLastOpen;
}

void CVLSetting::SetUseLastOpen(bool value) {
    useLastOpen = value;
    WriteBool(kUseLastOpen, value);
}

bool CVLSetting::IsUseLastSave() {
    useLastSave = ReadBool(kUseLastSave, true);
    return useLastSave;
}

void CVLSetting::SetUseLastSave(bool value) {
    useLastSave = value;
    WriteBool(kUseLastSave, value);
}

bool CVLSetting::IsShowMaximized() {
    // The default is the current member, so without a stored key the last set or initial value is
    // kept.
    showMaximized = ReadBool(kShowMaximized, showMaximized);
    return showMaximized;
}

void CVLSetting::SetShowMaximized(bool value) {
    showMaximized = value;
    WriteBool(kShowMaximized, value);
}

bool CVLSetting::IsShowDefaultViewerPrompt() {
    showDefaultViewerPrompt = ReadBool(kDefaultViewerDlg, showDefaultViewerPrompt);
    return showDefaultViewerPrompt;
}

void CVLSetting::SetShowDefaultViewerPrompt(bool value) {
    showDefaultViewerPrompt = value;
    WriteBool(kDefaultViewerDlg, value);
}

std::wstring CVLSetting::GetUpdateHost() const {
    // Read on every call and not cached, so there is no member to refresh.
    return store->ReadString(kUpdateHost, kDefaultUpdateHost);
}

void CVLSetting::SetUpdateHost(const std::wstring& host) {
    store->WriteString(kUpdateHost, host);
}

std::wstring CVLSetting::GetUpdatePath() const {
    return store->ReadString(kUpdatePath, kDefaultUpdatePath);
}

void CVLSetting::SetUpdatePath(const std::wstring& path) {
    store->WriteString(kUpdatePath, path);
}

int CVLSetting::GetUpdateTimeout() const {
    const int value = store->ReadInt(kUpdateTimeout, kDefaultUpdateTimeout);
    // A time-out of zero would mean no limit at all to the HTTP client.
    return value > 0 ? value : kDefaultUpdateTimeout;
}

void CVLSetting::SetUpdateTimeout(int milliseconds) {
    store->WriteInt(kUpdateTimeout, milliseconds);
}

std::wstring CVLSetting::GetOpenFolder() {
    // Without a path table the store is not read and the cached folder is returned as it is.
    if (const auto table = Paths())
        openFolder = store->ReadString(kLastOpenDir, table->GetDocumentsFolder());
    return openFolder;
}

std::wstring CVLSetting::GetSaveFolder() {
    if (const auto table = Paths())
        saveFolder = store->ReadString(kLastSaveDir, table->GetDocumentsFolder());
    return saveFolder;
}

void CVLSetting::RememberOpenFolder(const std::wstring& folder) {
    // IsUseLastOpen re-reads the store, so turning the option off takes effect on the next open.
    if (IsUseLastOpen())
        SetOpenFolder(folder);
}

void CVLSetting::RememberSaveFolder(const std::wstring& folder) {
    if (IsUseLastSave())
        SetSaveFolder(folder);
}

void CVLSetting::SetOpenFolder(const std::wstring& folder) {
    // Writes without checking UseLastOpen; only RememberOpenFolder honours that option.
    openFolder = folder;
    store->WriteString(kLastOpenDir, folder);
}

void CVLSetting::SetSaveFolder(const std::wstring& folder) {
    saveFolder = folder;
    store->WriteString(kLastSaveDir, folder);
}

std::shared_ptr<CVLSetting> GetSettings() {
    static std::shared_ptr<CVLSetting> instance;
    // On bad_alloc instance stays empty, and the next call tries again.
    if (!instance) {
        try {
            instance = std::make_shared<CVLSetting>();
        } catch (const std::bad_alloc&) {
            // Callers fall back to their own defaults.
        }
    }
    return instance;
}

int CVLSetting::GetDecodedPixelLimitMB() const {
    // A negative stored value counts as 0.
    return std::max(store->ReadInt(kDecodedPixelLimit, 0), 0);
}

void CVLSetting::SetDecodedPixelLimitMB(int megabytes) {
    store->WriteInt(kDecodedPixelLimit, std::max(megabytes, 0));
    // Applied at once, unlike the image cache size, which is only stored.
    ApplyDecodedPixelLimit();
}

int CVLSetting::GetImageCacheMB() const {
    return std::max(store->ReadInt(kImageCache, 0), 0);
}

void CVLSetting::SetImageCacheMB(int megabytes) {
    store->WriteInt(kImageCache, std::max(megabytes, 0));
}

void CVLSetting::ApplyDecodedPixelLimit() {
    // Megabytes to bytes by a shift of 20: 512 gives 536870912; the cast to 64 bits keeps large
    // values from overflowing int.
    SetDecodedPixelLimit(uint64_t(GetDecodedPixelLimitMB()) << 20);
}
