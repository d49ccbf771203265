// Fuzzes both settings readers with the same bytes, then checks that what was
// read (keys and game pad buttons) survives a save and a second read unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "match/player.h"
#include "ui/pads.h"
#include "ui/settings.h"

static std::string inputPath, savedSettings, savedKeys;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/tovfuzz.settings.XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (!dir) std::abort();
    inputPath = std::string(dir) + "/input";
    savedSettings = std::string(dir) + "/tov.conf";
    savedKeys = std::string(dir) + "/keys.conf";
    return 0;
}

static void clearBindings() {
    for (int p = 1; p <= 2; p++) {
        std::memset(players[p].keyKinds, 0, sizeof players[p].keyKinds);
        std::memset(players[p].keyChars, 0, sizeof players[p].keyChars);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(inputPath.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    setDefaultSettings();
    clearBindings();
    setDefaultPadBindings();
    if (!readSettingsFile(inputPath.c_str()) || !readKeyFile(inputPath.c_str())) std::abort();
    if (std::memchr(settings.netName, 0, sizeof settings.netName) == nullptr) std::abort();

    Settings read = settings;
    int32_t kinds[3][8];
    uint8_t chars[3][8];
    for (int p = 1; p <= 2; p++) {
        std::memcpy(kinds[p], players[p].keyKinds, sizeof kinds[p]);
        std::memcpy(chars[p], players[p].keyChars, sizeof chars[p]);
    }
    uint32_t padsRead[3][7];
    std::memcpy(padsRead, padBindings, sizeof padsRead);
    if (!writeSettingsFile(savedSettings.c_str()) || !writeKeyFile(savedKeys.c_str())) std::abort();

    setDefaultSettings();
    clearBindings();
    setDefaultPadBindings();
    if (!readSettingsFile(savedSettings.c_str()) || !readKeyFile(savedKeys.c_str())) std::abort();
    // Everything but SLOMO (never written) and a name that had to be changed
    // to stay one word comes back as it was.
    if (settings.drawOutlines != read.drawOutlines || settings.useModels != read.useModels ||
        settings.computerOpponent != read.computerOpponent || settings.showBlood != read.showBlood ||
        settings.startDelay != read.startDelay || settings.splitScreen != read.splitScreen ||
        settings.zooming != read.zooming || settings.smoothing != read.smoothing ||
        settings.showParticles != read.showParticles)
        std::abort();
    for (int p = 1; p <= 2; p++)
        for (int s = 0; s < 7; s++)
            if (players[p].keyKinds[s] != kinds[p][s] || players[p].keyChars[s] != chars[p][s]) {
                // a slot the file never filled stays unbound and writes no line
                if (!(kinds[p][s] == 0 && players[p].keyKinds[s] == 0)) std::abort();
            }
    // the game pad buttons come back as they were read
    if (std::memcmp(padsRead[1], padBindings[1], sizeof padsRead[1]) != 0 ||
        std::memcmp(padsRead[2], padBindings[2], sizeof padsRead[2]) != 0)
        std::abort();
    return 0;
}
