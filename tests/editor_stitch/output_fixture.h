// What the output tests share: a synthetic panorama colour record, a
// scratch folder, the bytes of files in it, and a file-size limit that
// makes writes fail as a full disk does.
#ifndef TESTS_EDITOR_STITCH_OUTPUT_FIXTURE_H
#define TESTS_EDITOR_STITCH_OUTPUT_FIXTURE_H

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "platform/memory.h"

using OutputBytes = std::vector<uint8_t>;

// The colour of picture row r, column c of the synthetic panorama: smooth
// ramps, so that JPEG keeps close to them, with every byte value taken.
struct Rgb {
    uint8_t red, green, blue;
};
inline Rgb OutputPixel(int32_t r, int32_t c)
{
    return {static_cast<uint8_t>(c / 2 + r), static_cast<uint8_t>(r * 2 + c / 8),
            static_cast<uint8_t>(255 - c / 4)};
}

// A columns x rows panorama colour record as the build leaves it:
// transposed, 4 bytes blue, green, red, 0, with rowPad spare bytes at the
// end of each raster row. Release with FreeOutputColor.
inline SvrImageInfo *NewOutputColor(int32_t columns, int32_t rows, int32_t rowPad = 0)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = rows;
    image->nHeight = columns;
    image->nBytesPerPixel = 4;
    image->nStride = rows * 4 + rowPad;
    image->nSize = image->nStride * columns;
    image->pBits = static_cast<uint8_t *>(PlatCalloc(static_cast<size_t>(image->nSize), 1));
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t *p = image->pBits + static_cast<size_t>(c) * image->nStride + r * 4;
            const Rgb rgb = OutputPixel(r, c);
            p[0] = rgb.blue;
            p[1] = rgb.green;
            p[2] = rgb.red;
        }
    return image;
}

inline void FreeOutputColor(SvrImageInfo *image)
{
    SvrImageFree(image);
    PlatFree(image);
}

// The picture rows of the synthetic panorama as red, green, blue bytes.
inline OutputBytes OutputScanlines(int32_t columns, int32_t rows)
{
    OutputBytes bytes;
    bytes.reserve(static_cast<size_t>(columns) * rows * 3);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const Rgb rgb = OutputPixel(r, c);
            bytes.insert(bytes.end(), {rgb.red, rgb.green, rgb.blue});
        }
    return bytes;
}

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/output_test.XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string Path(const std::string &name) const { return m_path + "/" + name; }

    // Names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

inline OutputBytes ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return OutputBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline uint32_t Little16(const OutputBytes &b, size_t at) { return b[at] | b[at + 1] << 8; }
inline uint32_t Little32(const OutputBytes &b, size_t at)
{
    return Little16(b, at) | Little16(b, at + 2) << 16;
}

// While it lives, files of this process cannot grow past limit bytes:
// writes beyond fail with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

#endif
