// The shared library exports exactly the kernel's names.
#include <cstdio>
#include <set>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The 56 exported names.
const std::set<std::string> kExportNames = {
    "_SvrHandleToPanorama", "_SvrHandleToObject", "SvrCreatePanorama", "SvrDestroyPanorama",
    "SvrEditPanorama", "SvrVersion", "SvrLabelVersion", "OrbOpenFile",
    "SvrReadControlFile",
    "SvrCreateImage", "SvrImageSize", "SvrImageFree", "SvrPromote24",
    "_SvrImageRead", "_SvrSpriteRead",
    "SvrGetPalette", "SvrSetColors",
    "SvrWinOpen", "SvrWinClose", "SvrWinCopy", "SvrWinCursor", "SvrWinPalette", "SvrWinResize",
    "SvrCreateView", "SvrDestroyView", "SvrViewHome", "SvrViewLevel", "SvrViewRightLeft",
    "SvrViewUpDown", "SvrViewTwist", "SvrViewInOut", "SvrViewSetFOV", "SvrViewOffset",
    "SvrGetViewAngles", "SvrViewFromXY", "SvrXYFromAEView",
    "SvrProjectImage",
    "SvrViewInterp",
    "SvrGetPickMask", "SvrGetPickInfo", "SvrPreviewHot",
    "SvrHaveSprite", "SvrSelfAnimatedSprite", "SvrSpritePointer", "SvrImageAdd",
    "SvrCreateObject", "SvrReadVRMLObject", "SvrDirectionObject", "SvrPostionObject",
    "SvrScaleObject", "SvrScaleTypeObject", "SvrOrientObject", "SvrDeleteObject",
    "SvrViewPosition", "SvrRenderObject", "SvrObjectFree",
};

// The names built so far; each area adds its names here as it lands.
const std::set<std::string> kBuiltNames = {
    "_SvrHandleToPanorama", "_SvrHandleToObject", "SvrCreatePanorama", "SvrDestroyPanorama",
    "SvrEditPanorama", "SvrVersion", "SvrLabelVersion", "OrbOpenFile",
    "SvrCreateImage", "SvrImageSize", "SvrImageFree", "SvrPromote24",
    "SvrCreateView", "SvrDestroyView", "SvrViewHome", "SvrViewLevel", "SvrViewRightLeft",
    "SvrViewUpDown", "SvrViewTwist", "SvrViewInOut", "SvrViewSetFOV", "SvrViewOffset",
    "SvrGetViewAngles", "SvrViewFromXY", "SvrXYFromAEView",
    "SvrViewInterp",
    "SvrCreateObject", "SvrReadVRMLObject", "SvrDirectionObject", "SvrPostionObject",
    "SvrScaleObject", "SvrScaleTypeObject", "SvrOrientObject", "SvrDeleteObject",
    "SvrViewPosition", "SvrRenderObject", "SvrObjectFree",
    "SvrProjectImage",
    "SvrReadControlFile",
    "_SvrImageRead", "_SvrSpriteRead",
    "SvrGetPickMask", "SvrGetPickInfo", "SvrPreviewHot",
    "SvrHaveSprite", "SvrSelfAnimatedSprite", "SvrSpritePointer", "SvrImageAdd",
};

// Names the library defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string &library)
{
    std::set<std::string> names;
    // -D reads the dynamic symbol table and --defined-only drops the names the library merely
    // imports. The single quotes keep a path with spaces in one piece for the shell.
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE *pipe = popen(command.c_str(), "r");
    // A failure to start the command gives an empty set, as does a command that prints nothing;
    // the caller must treat empty as an error, or its loop over the names would pass without
    // checking one.
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[400];
        // A line holds address, type and name; one without all three is skipped. Each width is one
        // less than its buffer, leaving room for the closing zero.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

} // namespace

TEST(Exports, OnlyTheKernelsNames)
{
    // A set drops duplicates, so a name listed twice above would show here as 55.
    ASSERT_EQ(kExportNames.size(), 56u);
    std::set<std::string> exported = DefinedDynamicSymbols(ORB32_LIBRARY);
    ASSERT_FALSE(exported.empty()) << "could not read " << ORB32_LIBRARY;
    // The two loops check different directions: nothing outside the 56 names may be exported, and
    // each built name must be. A name in the first list alone, such as SvrWinOpen, may be absent
    // without failing the test.
    for (const std::string &name : exported)
        EXPECT_TRUE(kExportNames.count(name)) << "exported but not a kernel name: " << name;
    for (const std::string &name : kBuiltNames)
        EXPECT_TRUE(exported.count(name)) << "built but not exported: " << name;
}

TEST(Exports, AliasNamesOneFunction)
{
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not at a
    // later call. RTLD_LOCAL keeps its names out of the lookup for other libraries.
    void *library = dlopen(ORB32_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void *lookup = dlsym(library, "_SvrHandleToPanorama");
    // Checked first, because two missing names would both give null and pass as equal.
    EXPECT_NE(lookup, nullptr);
    EXPECT_EQ(lookup, dlsym(library, "_SvrHandleToObject"));
    dlclose(library);
}
