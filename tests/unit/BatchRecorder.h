// A stand-in device for the vertex batcher that keeps what it is asked to draw, for tests that
// check the vertices a drawing call makes:
//     VertexBuilderM_Flush(); g_RecordedDraws.clear(); VertexBuilderM_SetDevice(&kBatchRecorder);
//     ... draw ...; VertexBuilderM_Flush(); VertexBuilderM_SetDevice(nullptr);
#pragma once
#include <cstdint>
#include <vector>

#include "OpenGL/VertexBuilderM.h"

// One draw: its primitive kind and vertex words.
struct RecordedDraw {
    int32_t kind;
    int32_t stride;
    std::vector<uint8_t> bytes;
    int32_t count;
    const TexturedVertex* Textured() const { return reinterpret_cast<const TexturedVertex*>(bytes.data()); }
};
inline std::vector<RecordedDraw> g_RecordedDraws;
inline std::vector<uint8_t> g_RecorderRing(1 << 22);
inline const VertexBuilderDevice kBatchRecorder = {
    [](int) { return true; },
    [](int, int32_t) {},
    [](int, int32_t offset, int32_t, bool) -> void* { return g_RecorderRing.data() + offset; },
    [](int) {},
    [](GPUTexture*) {},
    [](int32_t kind, int32_t count, int32_t offset, int32_t stride, int) {
        g_RecordedDraws.push_back({kind, stride,
                                   std::vector<uint8_t>(g_RecorderRing.begin() + offset,
                                                        g_RecorderRing.begin() + offset + count * stride),
                                   count});
    },
};

// The draws the batch was asked for while draw ran (the pending batch is drawn first, unrecorded);
// g_RecordedDraws keeps them too.
template <typename Draw>
std::vector<RecordedDraw> BatchRecorder_Record(Draw draw) {
    VertexBuilderM_Flush();
    g_RecordedDraws.clear();
    VertexBuilderM_SetDevice(&kBatchRecorder);
    draw();
    VertexBuilderM_Flush();
    VertexBuilderM_SetDevice(nullptr);
    return g_RecordedDraws;
}
