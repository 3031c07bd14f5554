/*
 * Turns a words-per-minute speed into the synthesizer's rate scale.
 */
#include "core/ui/SpeechSynthesizer.h"

#include <algorithm>

double SpeechRate::forWordsPerMinute(double wordsPerMinute)
{
    // 270 gives (270 - 180) / 180 = 0.5; 400 gives about 1.22, clamped to 1.
    return std::clamp((wordsPerMinute - kNormalWordsPerMinute) / kNormalWordsPerMinute, -1.0, 1.0);
}
