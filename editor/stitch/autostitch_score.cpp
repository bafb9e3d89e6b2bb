#include "editor/stitch/autostitch_score.h"

#include <cmath>
#include <cstddef>

namespace {

const uint8_t *Column(const StitchStrip &strip, int32_t col)
{
    return strip.pBits + static_cast<size_t>(col) * strip.nRows * 4;
}

}  // namespace

void PatternSquares(const StitchStrip &pattern, int64_t pp[3])
{
    for (int c = 0; c < 3; ++c)
        pp[c] = 0;
    for (int32_t j = 0; j < pattern.nCols; ++j) {
        const uint8_t *p = Column(pattern, j);
        for (int32_t r = 0; r < pattern.nRows; ++r)
            for (int c = 0; c < 3; ++c)
                pp[c] += static_cast<int64_t>(p[r * 4 + c]) * p[r * 4 + c];
    }
}

void ComputeCandidateSums(const StitchStrip &pattern, const StitchStrip &buffer, int32_t first,
                          int32_t count, CandidateSums *out)
{
    for (int32_t i = 0; i < count; ++i) {
        CandidateSums s{};
        for (int32_t j = 0; j < pattern.nCols; ++j) {
            const uint8_t *p = Column(pattern, j);
            const uint8_t *q = Column(buffer, first + i + j);
            for (int32_t r = 0; r < pattern.nRows; ++r) {
                for (int c = 0; c < 3; ++c) {
                    int32_t pv = p[r * 4 + c];
                    int32_t qv = q[r * 4 + c];
                    s.aPQ[c] += pv * qv;
                    s.aQQ[c] += qv * qv;
                }
            }
        }
        out[i] = s;
    }
}

SeamBest NewSeamBest()
{
    return SeamBest{0.0, 0, 0, 1.0, {0.0, 0.0, 0.0}};
}

void ScoreCandidate(SeamBest *best, const CandidateSums &sums, const int64_t pp[3], int32_t k,
                    int32_t v)
{
    for (int c = 0; c < 3; ++c) {
        if (sums.aQQ[c] > 0 && pp[c] > 0) {
            double pq = static_cast<double>(sums.aPQ[c]);
            best->aChannel[c] = pq * pq * 256.0 /
                                (static_cast<double>(sums.aQQ[c]) * static_cast<double>(pp[c]));
        }
    }
    double score = (best->aChannel[0] + best->aChannel[1] + best->aChannel[2]) *
                   0.3333333333333333;
    if (score > best->fScore) {
        best->fScore = score;
        best->nK = k;
        best->nV = v;
        double below = static_cast<double>(pp[0]) + static_cast<double>(pp[1]) +
                       static_cast<double>(pp[2]);
        double above = static_cast<double>(sums.aQQ[0]) + static_cast<double>(sums.aQQ[1]) +
                       static_cast<double>(sums.aQQ[2]);
        best->fRatio = below > 0 ? std::sqrt(above / below) : 1.0;
    } else if (score == best->fScore) {
        if (v == 0)
            best->nV = 0;
        if (k == 0)
            best->nK = 0;
    }
}
