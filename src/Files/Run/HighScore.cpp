#include "Files/Run/HighScore.h"

#include "Files/IO/LoadSave.h"

namespace {
HighScoreEntry s_table[kHighScoreEntries];
}

void HighScore_Clear() {
    for (HighScoreEntry& e : s_table) e = HighScoreEntry{};
}
// The table lives in the save area. Its file format comes with the high-score display; until
// then a present file is left untouched and the table starts empty.
void HighScore_Load() { LoadSave_SaveFileExists("hiscore.dat"); }
void HighScore_SaveIfChanged() {}
const HighScoreEntry& HighScore_Get(int index) { return s_table[index]; }
