// The high-score table: ten entries of a name and a score.
#pragma once
#include <cstdint>
#include <string>

constexpr int kHighScoreEntries = 10;

struct HighScoreEntry {
    std::string name;
    int32_t score = 0;
};

void HighScore_Clear();
void HighScore_Load();
void HighScore_SaveIfChanged();
const HighScoreEntry& HighScore_Get(int index);
