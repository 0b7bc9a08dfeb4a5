#pragma once
// What a fixture library saw, read by the tests through its export "fixtureRecord".

struct FixtureRecord {
    int initCalls;
    char modelPath[1024]; // UTF-8
    int maskSize;
    int maxImageSize;
    int factorCalls;
    int factor;
    int executeCalls;
    int width; // of the latest call
    int height;
    int one;
    int firstWidth; // of the first call
    int firstHeight;
    int longestSide; // of every call
    // The exports called, in order: 'i' initModule, 'f' setRenderFactor, 'e' executeImage,
    // 'g' getLastError.
    char calls[256];
};
