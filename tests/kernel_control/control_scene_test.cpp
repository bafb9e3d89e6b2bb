// Scenes built from synthetic photographs of a textured cylinder: read as a
// control file, then viewed where each photograph was taken, the panorama
// shows each photograph again.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kernel_control/control_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Shot {
    const char *file;
    double textureAzimuth; // where the photograph looks on the cylinder
    double viewAzimuth;    // where the panorama shows it
};

// A view of the panorama at azimuth on the horizon with the given field of
// view; octahedral views get the matching frame.
SvrImageInfo *Render(SvrHandle pano, double azimuth, double fov, int width, int height,
                     bool octahedral)
{
    SvrHandle view = nullptr;
    EXPECT_EQ(SvrCreateView(&view), SVR_OK);
    auto *record = static_cast<SvrViewInfo *>(view);
    SvrViewHome(view);
    record->fFov = static_cast<float>(fov);
    record->bOctahedral = octahedral ? 1 : 0;
    SvrViewRightLeft(view, static_cast<float>(azimuth));
    SvrWinInfo window = {};
    window.nWidth = width;
    window.nHeight = height;
    SvrImageInfo *image = nullptr;
    EXPECT_EQ(SvrCreateImage(&window, &image), 0);
    EXPECT_EQ(SvrProjectImage(pano, view, image, 0), SVR_OK);
    SvrDestroyView(view);
    return image;
}

// Mean absolute difference per channel between a rendered view (rows bottom
// up, blue green red 0) of the photograph's width and the photograph's band
// of the same height around its horizon, less a border.
double MeanDifference(const SvrImageInfo *view, const RgbPicture &photo, int border)
{
    const int band = (photo.height - view->nHeight) / 2;
    double sum = 0;
    long count = 0;
    for (int y = border; y < view->nHeight - border; ++y)
        for (int x = border; x < photo.width - border; ++x) {
            const uint8_t *px =
                view->pBits + static_cast<size_t>(view->nHeight - 1 - y) * view->nStride + x * 4;
            const uint8_t *rgb = photo.At(x, y + band);
            sum += std::abs(px[2] - rgb[0]) + std::abs(px[1] - rgb[1]) + std::abs(px[0] - rgb[2]);
            count += 3;
        }
    return sum / static_cast<double>(count);
}

void FreeImage(SvrImageInfo *image)
{
    SvrImageFree(image);
    PlatFree(image);
}

class ControlSceneTest : public testing::Test {
protected:
    // Photographs every shot, reads the scene, and compares each photograph
    // with the view at its place; a view half a photograph away must differ,
    // so that the comparison has teeth. The views are as wide as the
    // photographs but only viewHeight high: a cylindrical view is narrowed to
    // the height of the smallest side picture in the panorama's rows.
    void ExpectShotsReappear(int type, const std::string &scene, const Shot *shots, int count,
                             double fov, int viewHeight)
    {
        for (int i = 0; i < count; ++i)
            folder.WriteCylinderPhoto(shots[i].file, shots[i].textureAzimuth, fov, kWidth, kHeight);
        SvrHandle pano = nullptr;
        ASSERT_EQ(SvrCreatePanorama(&pano, type), SVR_OK);
        ASSERT_EQ(ReadScene(pano, folder.WriteText("scene.pan", scene)), SVR_OK);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(shots[i].file);
            RgbPicture photo = PhotographCylinder(shots[i].textureAzimuth, fov, kWidth, kHeight);
            SvrImageInfo *same = Render(pano, shots[i].viewAzimuth, fov, kWidth, viewHeight, type == 1);
            SvrImageInfo *away =
                Render(pano, shots[i].viewAzimuth + fov / 2, fov, kWidth, viewHeight, type == 1);
            EXPECT_LT(MeanDifference(same, photo, 4), 4.0);
            EXPECT_GT(MeanDifference(away, photo, 4), 20.0);
            FreeImage(same);
            FreeImage(away);
        }
        EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
    }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    LeakGuard leaks;
    BoxCapture boxes;
    SceneFolder folder;
};

} // namespace

TEST_F(ControlSceneTest, CylinderFromFourPlainSides)
{
    const Shot shots[] = {
        {"s0.tif", 45, 45}, {"s1.tif", 135, 135}, {"s2.tif", 225, 225}, {"s3.tif", 315, 315}};
    ExpectShotsReappear(0, "s0.tif 90\ns1.tif 90\ns2.tif 90\ns3.tif 90\n", shots, 4, 90, 84);
}

TEST_F(ControlSceneTest, CylinderFromSideLines)
{
    // Three sides of 120 degrees, 60 to each side of their optical axes.
    const Shot shots[] = {{"s0.tif", 60, 60}, {"s1.tif", 180, 180}, {"s2.tif", 300, 300}};
    ExpectShotsReappear(0, "begin_color\ns0.tif side 60 60\ns1.tif side 60 60\ns2.tif side 60 60\nend\n",
                        shots, 3, 120, 60);
}

TEST_F(ControlSceneTest, OctahedronFromFourSides)
{
    // Four 90-degree faces, centred on the azimuths 0, 90, 180 and 270.
    const Shot shots[] = {{"f0.tif", 0, 0}, {"f1.tif", 90, 90}, {"f2.tif", 180, 180}, {"f3.tif", 270, 270}};
    ExpectShotsReappear(1, "begin_color\nf0.tif 90\nf1.tif 90\nf2.tif 90\nf3.tif 90\nend\n", shots, 4,
                        90, kHeight);
}

TEST_F(ControlSceneTest, OctahedronFromACylinder)
{
    // Sides that are not 90-degree faces are projected onto a cylinder first;
    // the faces put azimuth 0 at the centre of the first side.
    const Shot shots[] = {{"s0.tif", 60, 0}, {"s1.tif", 180, 120}, {"s2.tif", 300, 240}};
    ExpectShotsReappear(1, "begin_color\ns0.tif side 60 60\ns1.tif side 60 60\ns2.tif side 60 60\nend\n",
                        shots, 3, 120, kHeight);
}

namespace {

// The link map a read leaves in the colour record, or empty.
std::vector<uint8_t> LinkMapAfterReading(int type, const std::string &path)
{
    SvrHandle pano = nullptr;
    EXPECT_EQ(SvrCreatePanorama(&pano, type), SVR_OK);
    EXPECT_EQ(ReadScene(pano, path), SVR_OK);
    std::vector<uint8_t> link;
    const SvrImageInfo *color = Pano(pano)->pColor;
    if (color != nullptr && color->pLink != nullptr)
        link.assign(color->pLink, color->pLink + static_cast<size_t>(color->nLinkWidth) * color->nLinkHeight);
    SvrDestroyPanorama(pano);
    return link;
}

} // namespace

TEST_F(ControlSceneTest, OctahedronWithALinkLayerFromSides)
{
    // The colour faces come from the four sides even though the link block,
    // read last, projected its sides onto the cylinder.
    const Shot shots[] = {{"f0.tif", 0, 0}, {"f1.tif", 90, 90}, {"f2.tif", 180, 180}, {"f3.tif", 270, 270}};
    for (int i = 0; i < 4; ++i)
        folder.WritePaletteImage("m" + std::to_string(i) + ".tif", kWidth, kHeight, 8 + i);
    const std::string links = "begin_link\nm0.tif 90\nm1.tif 90\nm2.tif 90\nm3.tif 90\nend\n";
    const std::string faces = "begin_color\nf0.tif 90\nf1.tif 90\nf2.tif 90\nf3.tif 90\nend\n";
    ExpectShotsReappear(1, faces + links, shots, 4, 90, kHeight);

    // Its link map is the cylinder's turned by 45 degrees: the first eighth of
    // its rows moves to the end.
    std::string path = folder.WriteText("scene.pan", faces + links);
    std::vector<uint8_t> cylinder = LinkMapAfterReading(0, path);
    std::vector<uint8_t> octahedron = LinkMapAfterReading(1, path);
    ASSERT_FALSE(cylinder.empty());
    ASSERT_EQ(octahedron.size(), cylinder.size());
    SvrHandle probe = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&probe, 0), SVR_OK);
    ASSERT_EQ(ReadScene(probe, path), SVR_OK);
    size_t row = static_cast<size_t>(Pano(probe)->pColor->nLinkWidth);
    size_t eighth = static_cast<size_t>(Pano(probe)->pColor->nLinkHeight / 8) * row;
    SvrDestroyPanorama(probe);
    std::rotate(cylinder.begin(), cylinder.begin() + static_cast<long>(eighth), cylinder.end());
    EXPECT_EQ(octahedron, cylinder);
}

TEST_F(ControlSceneTest, OctahedronFromOnePanoramicImage)
{
    folder.WriteCylinderPhoto("whole.tif", 180, 150, 400, 100);
    SvrHandle pano = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&pano, 1), SVR_OK);
    ASSERT_EQ(ReadScene(pano, folder.Path("whole.tif")), SVR_OK);
    EXPECT_EQ(Pano(pano)->pColor, nullptr) << "the faces hold the colour";
    ASSERT_NE(Pano(pano)->pOcta->apColorFace[0], nullptr);
    EXPECT_EQ(Pano(pano)->pOcta->nFaceRows, 256);
    EXPECT_EQ(Pano(pano)->nPanoBytesPerPixel, 4);
    EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
}

TEST_F(ControlSceneTest, OctahedronFromACylinderWithSpriteBlocks)
{
    // The colour and link blocks of a sprite section fill sprites, not the
    // cylinder: the faces still come from the cylinder.
    folder.WriteCylinderPhoto("bird.tif", 0, 60, 8, 6);
    folder.WritePaletteImage("birdmap.tif", 8, 6, 4);
    const Shot shots[] = {{"s0.tif", 60, 0}, {"s1.tif", 180, 120}, {"s2.tif", 300, 240}};
    ExpectShotsReappear(1,
                        "begin_color\ns0.tif side 60 60\ns1.tif side 60 60\ns2.tif side 60 60\nend\n"
                        "begin_sprite\nbegin_color\nbird.tif 1 1\nend\n"
                        "begin_link\nbirdmap.tif 1 1\nend\nend\n",
                        shots, 3, 120, kHeight);
}

TEST_F(ControlSceneTest, OnePanoramicImageReplacesAnOctahedralScene)
{
    // The first scene leaves link caps with the panorama; a panoramic image
    // read next has no link layer, so nothing of the earlier scene stays.
    for (int i = 0; i < 4; ++i) {
        folder.WriteCylinderPhoto("f" + std::to_string(i) + ".tif", i * 90, 90, 40, 30);
        folder.WritePaletteImage("m" + std::to_string(i) + ".tif", 40, 30, 8);
    }
    folder.WritePaletteImage("sky.tif", 12, 12, 4);
    folder.WriteCylinderPhoto("whole.tif", 180, 150, 400, 100);
    SvrHandle pano = nullptr;
    ASSERT_EQ(SvrCreatePanorama(&pano, 1), SVR_OK);
    ASSERT_EQ(ReadScene(pano, folder.WriteText("scene.pan",
                                               "begin_color\nf0.tif 90\nf1.tif 90\nf2.tif 90\nf3.tif 90\nend\n"
                                               "begin_link\nsky.tif top\nsky.tif bottom\n"
                                               "m0.tif 90\nm1.tif 90\nm2.tif 90\nm3.tif 90\nend\n")),
              SVR_OK);
    ASSERT_NE(Pano(pano)->pTop, nullptr);
    ASSERT_NE(Pano(pano)->pTop->pLink, nullptr);

    ASSERT_EQ(ReadScene(pano, folder.Path("whole.tif")), SVR_OK);
    EXPECT_EQ(Pano(pano)->pColor, nullptr);
    EXPECT_EQ(Pano(pano)->pTop, nullptr);
    EXPECT_EQ(Pano(pano)->pBottom, nullptr);
    EXPECT_NE(Pano(pano)->pOcta->apColorFace[0], nullptr);
    EXPECT_EQ(SvrDestroyPanorama(pano), SVR_OK);
}
