// Reads back what the built kestrawn.exe tells Windows about itself: the
// version resource that Explorer shows and the manifest that Windows starts
// it by. Run in the executable's own directory.

#include <windows.h>

#include <winver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const wchar_t* game = L"kestrawn.exe";

// The version resource, as GetFileVersionInfo hands it over.
std::vector<char> version_info() {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(game, &ignored);
    std::vector<char> data(size);
    if (size == 0 || ::GetFileVersionInfoW(game, 0, size, data.data()) == 0) {
        data.clear();
    }
    return data;
}

std::wstring string_value(std::vector<char>& info, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
    if (::VerQueryValueW(info.data(), path.c_str(), &value, &length) == 0 || length == 0) {
        return L"<missing>";
    }
    return std::wstring{static_cast<const wchar_t*>(value)};
}

std::string narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

TEST(executable, carries_its_version_and_names_for_explorer) {
    std::vector<char> info = version_info();
    ASSERT_FALSE(info.empty()) << "no version resource, error " << ::GetLastError();
    EXPECT_EQ(narrow(string_value(info, L"FileVersion")), KESTRAWN_VERSION);
    EXPECT_EQ(narrow(string_value(info, L"ProductVersion")), KESTRAWN_VERSION);
    EXPECT_EQ(narrow(string_value(info, L"ProductName")), "Kestrawn");
    EXPECT_EQ(narrow(string_value(info, L"FileDescription")), KESTRAWN_FILE_DESCRIPTION);
    EXPECT_EQ(narrow(string_value(info, L"LegalCopyright")), KESTRAWN_COPYRIGHT);
    EXPECT_EQ(narrow(string_value(info, L"OriginalFilename")), "kestrawn.exe");

    void* value = nullptr;
    UINT length = 0;
    ASSERT_NE(::VerQueryValueW(info.data(), L"\\", &value, &length), 0);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(KESTRAWN_VERSION_MINOR, KESTRAWN_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, KESTRAWN_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(executable, asks_to_run_as_its_invoker_on_windows_10_and_11) {
    const HMODULE module = ::LoadLibraryExW(game, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "error " << ::GetLastError();
    // The manifest a process is created with: resource 1 of type RT_MANIFEST.
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";
    const HGLOBAL loaded = ::LoadResource(module, found);
    const std::string manifest{static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found)};
    ::FreeLibrary(module);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("version=\"" KESTRAWN_VERSION ".0\""), std::string::npos) << manifest;
}

// The icon group Explorer shows: the first in the executable, with an image
// for each size Windows asks for, from the list to the large icons view.
TEST(executable, carries_its_icon_at_16_32_48_and_256_pixels) {
    const HMODULE module = ::LoadLibraryExW(game, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "error " << ::GetLastError();
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr) << "no icon group 1";
    const auto* group = static_cast<const unsigned char*>(::LockResource(::LoadResource(module, found)));
    const DWORD size = ::SizeofResource(module, found);
    // GRPICONDIR: reserved, type (1 for icons), count; then 14 bytes an image,
    // whose first byte is its width (0 for 256) and last two its icon's id.
    ASSERT_GE(size, 6U);
    const auto word = [&](std::size_t at) { return static_cast<unsigned>(group[at] | (group[at + 1] << 8U)); };
    EXPECT_EQ(word(2), 1U);
    const unsigned count = word(4);
    ASSERT_EQ(size, 6 + 14 * count);
    std::vector<unsigned> widths;
    for (unsigned image = 0; image < count; ++image) {
        const std::size_t entry = 6 + 14 * std::size_t{image};
        const unsigned width = group[entry] == 0 ? 256 : group[entry];
        EXPECT_EQ(group[entry + 1] == 0 ? 256 : group[entry + 1], width) << "a square image";
        // The image itself is there, as an icon resource of its own.
        EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(word(entry + 12)), RT_ICON), nullptr);
        widths.push_back(width);
    }
    ::FreeLibrary(module);
    EXPECT_EQ(widths, (std::vector<unsigned>{16, 32, 48, 256}));
}

}  // namespace
