/*
 * Holds the shared header values and turns a header chunk's tag into its kind number.
 */
#include "Files/Runner/GameHeader.h"

GameHeader g_GameHeader;
bool g_StartedByAnotherGame = false;

int32_t Header_KindForTag(uint32_t tag) {
    if (tag == Chunk_Tag("GEN8")) return kHeaderKindGen8;
    if (tag == Chunk_Tag("GEN7") || tag == Chunk_Tag("GENL")) return kHeaderKindGen7;
    return 0;
}
