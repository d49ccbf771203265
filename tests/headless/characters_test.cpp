// Character files: defaults, syntax errors, values too long, the switches and
// their order in the fighter, the binding of a character with its models, and
// the shipped characters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/characters.h"
#include "content/md2.h"
#include "content/textures.h"
#include "match/player.h"
#include "net/net.h"
#include "tests/support/fake_seam.h"
#include "ui/settings.h"

namespace {

// Every path the fake loader is given, in order. The loader answers 101 for the first path, 102
// for the second and so on, so a test can tell which key asked for which picture.
std::vector<std::string> texturesAsked;
int fakeTextureLoader(const char* path) {
    texturesAsked.push_back(path);
    return 100 + (int)texturesAsked.size();
}

// Empties the table, turns models on and routes picture loading to the fake loader; it is called
// at the start of each test, or of each case, rather than in SetUp.
void setUpCharacters() {
    installFakeSeam();
    settings.useModels = 1;
    characterCount = 0;
    std::memset(characters, 0, sizeof characters);
    texturesAsked.clear();
    characterTextureLoader = fakeTextureLoader;
}

std::string tempFile(const std::string& name, const std::string& text) {
    // One file per name and process in /tmp, written over on every call.
    std::string path = "/tmp/tov_char_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// Loads a character file made of `text`, quietly; returns the record index or -1.
int loadText(const std::string& text, std::string* output = nullptr) {
    // The loader's messages are captured so tests can look for them and the test log stays quiet.
    testing::internal::CaptureStdout();
    int r = loadCharacter(tempFile("c.lcf", text).c_str());
    std::string out = testing::internal::GetCapturedStdout();
    if (output) *output = out;
    return r;
}

// The models of the first shipped character, for bindings that need real ones.
const char* const shippedModels =
    "model_normal ./data/models/char0/normal.mdl\nmodel_ssj3 ./data/models/char0/ssj3.mdl\n";

}  // namespace

// Every test leaves the picture loader as the game has it.
class Characters : public testing::Test {
protected:
    // Puts the game's loader back even when a test fails partway.
    void TearDown() override { characterTextureLoader = loadTexture; }
};
// The DeathTest suffix makes googletest run these tests before the others.
class CharactersDeathTest : public Characters {};

// A file with only a name and a draw size gives the defaults below: the colours, all eight
// switches on, the sprite slots 15, 16, 0, 21 and 22, and no pictures asked for.
TEST_F(Characters, DefaultsFromAFileWithOnlyNameAndDrawSize) {
    setUpCharacters();
    ASSERT_EQ(loadText("name Plain\ndrawsize 1.5\n"), 0);
    const Character& c = characters[0];
    EXPECT_EQ(characterCount, 1);
    EXPECT_EQ(c.loaded, 1);
    EXPECT_STREQ(c.name, "Plain");
    EXPECT_FLOAT_EQ(c.drawSize, 1.5f);
    const float white[3] = {1, 1, 1}, yellow[3] = {1, 1, 0}, ssj3[3] = {0.9f, 0.9f, 0}, blue[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(c.auraColour[i], white[i]);
        EXPECT_FLOAT_EQ(c.auraColourSsj[i], yellow[i]);
        EXPECT_FLOAT_EQ(c.auraColourSsj3[i], ssj3[i]);
        EXPECT_FLOAT_EQ(c.beamStartColour[i], 1);
        EXPECT_FLOAT_EQ(c.beamColour[i], 1);
        EXPECT_FLOAT_EQ(c.beamParticleColour[i], 1);
        EXPECT_FLOAT_EQ(c.beamLightColour[i], 1);
        EXPECT_FLOAT_EQ(c.beamExplosionColour[i], blue[i]);
        EXPECT_FLOAT_EQ(c.spiritExplosionColour[i], 1);
        EXPECT_FLOAT_EQ(c.spiritLightColour[i], 1);
    }
    for (int i = 0; i < 8; i++) EXPECT_EQ(c.switches[i], 1);
    EXPECT_EQ(c.beamBodySlot, 15);
    EXPECT_EQ(c.beamHeadSlot, 16);
    EXPECT_EQ(c.beamParticleSlot, 0);
    EXPECT_EQ(c.beamExplosionSlot, 21);
    EXPECT_EQ(c.spiritSlot, 22);
    EXPECT_TRUE(texturesAsked.empty());
}

TEST_F(Characters, KeysAndTheirMessages) {
    setUpCharacters();
    std::string out;
    // Keys are case-sensitive, and a .R, .G or .B ending picks colour entry 0, 1 or 2. The three
    // picture keys are loaded in file order, so they get 101, 102 and 103, and skin_2 lands in
    // skins[1].
    ASSERT_EQ(loadText("name Full\nauracol.G 0.25\nKameexpcol.R 0.5\nSpiritlightcol.B abc\npicture p.tga\n"
                       "skin_2 s2.tga\nSpiritsprite sb.tga\n",
                       &out),
              0);
    const Character& c = characters[0];
    EXPECT_FLOAT_EQ(c.auraColour[1], 0.25f);
    EXPECT_FLOAT_EQ(c.beamExplosionColour[0], 0.5f);
    EXPECT_FLOAT_EQ(c.spiritLightColour[2], 0.0f);  // text that is no number gives 0
    EXPECT_EQ(c.picture, 101);
    EXPECT_EQ(c.skins[1], 102);
    EXPECT_EQ(c.spiritSlot, 103);
    EXPECT_EQ(texturesAsked, (std::vector<std::string>{"p.tga", "s2.tga", "sb.tga"}));
    EXPECT_NE(out.find("Loading character: "), std::string::npos);
    EXPECT_NE(out.find("\tSetting \"auracol.G\" to \"0.25\"\n"), std::string::npos);
    EXPECT_NE(out.find("\tcharacter Full bound to 0.\n"), std::string::npos);
}

TEST_F(Characters, SyntaxErrorsAbandonTheFile) {
    // Each bad file follows a good one in record 0. It must return -1, print its own message and
    // the break-off lines, leave the count at 1 and leave record 1 unloaded. The next file must
    // then fill record 1 from defaults such as drawSize 1. The limits are 39 for a name, 255 for a
    // model path and 499 for any word.
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    } cases[] = {
        {"a lower-case key", "name Lost\ndrawsize 2\nauracol.r 0.5\nauracol.G 0.1\n",
         "\tCommand: \"auracol.r\" use \"0.5\"\n\t!!SYNTAX ERROR IN CHAR!!\n\tBREAKING OFF\n"},
        {"a name of 40 characters", "name " + std::string(40, 'n') + "\n", "more than the 39 allowed"},
        {"a model path of 256 characters", "model_normal " + std::string(256, 'p') + "\n", "more than the 255 allowed"},
        {"a word of 500 characters", "name x\n" + std::string(500, 'k') + " 1\n", "longer than 499 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setUpCharacters();
        ASSERT_EQ(loadText("name First\n"), 0);
        std::string out;
        EXPECT_EQ(loadText(c.text, &out), -1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("\t!!SYNTAX ERROR IN CHAR!!\n\tBREAKING OFF\n"), std::string::npos);
        EXPECT_EQ(characterCount, 1);
        EXPECT_EQ(characters[1].loaded, 0);
        // The next file fills the same record, from fresh defaults.
        EXPECT_EQ(loadText("name Next\n"), 1);
        EXPECT_STREQ(characters[1].name, "Next");
        EXPECT_FLOAT_EQ(characters[1].drawSize, 1.0f);
    }
}

// Values of exactly 39 and 255 characters are kept whole.
TEST_F(Characters, LongestValuesThatFit) {
    setUpCharacters();
    std::string name(39, 'n'), model(255, 'm');
    ASSERT_EQ(loadText("name " + name + "\nmodel_ssj3 " + model + "\n"), 0);
    EXPECT_EQ(std::string(characters[0].name), name);
    EXPECT_EQ(std::string(characters[0].modelSsj3), model);
}

// After MAX_CHARACTERS files, the next one returns -1 and the count stays at the maximum.
TEST_F(Characters, TheTableHoldsTwentyCharacters) {
    setUpCharacters();
    for (int i = 0; i < MAX_CHARACTERS; i++) ASSERT_EQ(loadText("name X\n"), i);
    std::string out;
    EXPECT_EQ(loadText("name Extra\n", &out), -1);
    EXPECT_EQ(characterCount, MAX_CHARACTERS);
}

TEST_F(Characters, SwitchesReachTheFighterInItsOrder) {
    // Each key switched off alone, and where the fighter keeps it.
    struct Case {
        const char* key;
        int value;
        int fighterIndex;
        int expected;
    } cases[] = {
        {"Kamedrawparticle", 0, SW_KAMEDRAWPARTICLE, 0}, {"Kamerotate", 0, SW_KAMEROTATE, 0},
        {"Kamerotate", 2, SW_KAMEROTATE, 1},             {"Kamedrawbeam", 0, SW_KAMEDRAWBEAM, 0},
        {"Kamedrawstart", 0, SW_KAMEDRAWSTART, 0},       {"Kamedrawthingie", 0, SW_KAMEDRAWTHINGIE, 0},
        {"Kamedrawchargeball", 0, SW_KAMEDRAWCHARGEBALL, 0}, {"Spiritrotate", 0, SW_SPIRITROTATE, 0},
        {"Spiritdrawupeff", 0, SW_SPIRITDRAWUPEFF, 0},    {"Spiritdrawupeff", -3, SW_SPIRITDRAWUPEFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        setUpCharacters();
        ASSERT_EQ(loadText(std::string("name S\n") + shippedModels + c.key + " " + std::to_string(c.value) + "\n"), 0);
        testing::internal::CaptureStdout();
        selectCharacter(2, 0);
        testing::internal::GetCapturedStdout();
        for (int i = 0; i < 8; i++) EXPECT_EQ(players[2].beamSwitches[i], i == c.fighterIndex ? c.expected : 1) << i;
    }
}

TEST_F(Characters, SelectCopiesTheCharacterAndLoadsBothModels) {
    setUpCharacters();
    netActive = 0;
    ASSERT_EQ(loadText("name Dummy\n"), 0);
    // Dummy takes record 0, so Bound is record 1. The picture keys are loaded in file order, so
    // skin_1 gets 101, skin_3 gets 102 and Kameheadsprite gets 103, while slots with no key keep
    // their defaults 15 and 22.
    ASSERT_EQ(loadText(std::string("name Bound\ndrawsize 1.25\nauracolssj3.B 0.75\nKamebeamcol.G 0.5\n"
                                   "Spiritexplosioncol.R 0.125\nskin_1 a.tga\nskin_3 c.tga\nKameheadsprite h.tga\n") +
                       shippedModels),
              1);
    // All four entries of a colour are expected to reach the fighter.
    characters[1].auraColour[3] = 0.5f;  // the alpha has no key but travels along
    Md2Model* before = players[1].model;
    std::string out;
    testing::internal::CaptureStdout();
    selectCharacter(1, 1);
    out = testing::internal::GetCapturedStdout();
    Player& p = players[1];
    EXPECT_EQ(p.characterIndex, 1);
    EXPECT_EQ(lastCharacter, 1);
    EXPECT_FLOAT_EQ(p.drawSize, 1.25f);
    EXPECT_FLOAT_EQ(p.auraColour[3], 0.5f);
    EXPECT_FLOAT_EQ(p.auraColourSsj3[2], 0.75f);
    EXPECT_FLOAT_EQ(p.beamColour[1], 0.5f);
    EXPECT_FLOAT_EQ(p.spiritExplosionColour[0], 0.125f);
    EXPECT_EQ(p.skins[0], 101);
    EXPECT_EQ(p.skins[2], 102);
    EXPECT_EQ(p.beamHeadSlot, 103);
    EXPECT_EQ(p.beamBodySlot, 15);
    EXPECT_EQ(p.spiritSlot, 22);
    EXPECT_STREQ(p.name, "Bound");
    ASSERT_NE(p.model, nullptr);
    ASSERT_NE(p.modelSsj, nullptr);
    // A fighter that already had a model gets a new one.
    if (before) {
        EXPECT_NE(p.model, before);
    }
    EXPECT_GT(p.model->frameCount, 0);
    EXPECT_GT(p.modelSsj->frameCount, 0);
    EXPECT_NE(out.find("Selecting character for player1.\n"), std::string::npos);
    EXPECT_NE(out.find("\tplayer 1 has chosen: Bound as character\n"), std::string::npos);
}

TEST_F(Characters, NetworkGameKeepsTheFightersName) {
    setUpCharacters();
    ASSERT_EQ(loadText(std::string("name Net\n") + shippedModels), 0);
    selectCharacter(2, 0);
    std::snprintf(players[2].name, 180, "%s", "remote");
    // With netActive and netConnected both set, selecting again leaves the fighter's name as it
    // was instead of taking the character's name.
    netActive = 1;
    netConnected = 1;
    testing::internal::CaptureStdout();
    selectCharacter(2, 0);
    testing::internal::GetCapturedStdout();
    netActive = 0;
    netConnected = 0;
    EXPECT_STREQ(players[2].name, "remote");
}

TEST_F(CharactersDeathTest, FailuresEndTheProgram) {
    setUpCharacters();
    // Each statement runs in a child process. A missing file ends it with code 1, selecting record
    // 5 when none is loaded ends it with code 0, and a model that cannot be read ends it with code
    // 1.
    EXPECT_EXIT(loadCharacter("/nonexistent/char0.lcf"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(selectCharacter(1, 5), testing::ExitedWithCode(0), "");
    ASSERT_EQ(loadText("name NoModels\nmodel_normal /nonexistent.mdl\n"), 0);
    EXPECT_EXIT(selectCharacter(1, 0), testing::ExitedWithCode(1), "");
}

TEST_F(CharactersDeathTest, MissingCharZeroLoadsNothingAndTheFirstFrameStops) {
    setUpCharacters();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Builds a data tree holding only char1.lcf and loads from it. Nothing is loaded, so loading
    // does not go past a missing char0, and selecting then exits with code 0. The working
    // directory is restored so that later tests find the shipped data.
    std::string dir = "/tmp/tov_chars_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/data").c_str(), 0755);
    mkdir((dir + "/data/characters").c_str(), 0755);
    FILE* f = std::fopen((dir + "/data/characters/char1.lcf").c_str(), "wb");
    std::fputs("name One\n", f);
    std::fclose(f);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStdout();
    loadCharacters();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(characterCount, 0);
    EXPECT_EXIT(selectCharacter(1, 0), testing::ExitedWithCode(0), "");
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(Characters, ShippedCharactersAreDistinctFighters) {
    setUpCharacters();
    // Uses the real picture loader on the shipped data. It expects at least six characters, each
    // loaded with a name, a picture and three skins, with no two sharing a name or a first skin.
    // Both models of each character must hold every animation named in md2GameAnimations.
    characterTextureLoader = loadTexture;
    testing::internal::CaptureStdout();
    loadCharacters();
    testing::internal::GetCapturedStdout();
    ASSERT_GE(characterCount, 6);
    for (int i = 0; i < characterCount; i++) {
        SCOPED_TRACE(i);
        const Character& c = characters[i];
        EXPECT_EQ(c.loaded, 1);
        EXPECT_GT(std::strlen(c.name), 0u);
        EXPECT_GE(c.picture, 0);
        for (int s = 0; s < 3; s++) EXPECT_GE(c.skins[s], 0);
        for (int j = 0; j < i; j++) {
            EXPECT_STRNE(c.name, characters[j].name);
            EXPECT_NE(c.skins[0], characters[j].skins[0]);
        }
        testing::internal::CaptureStdout();
        selectCharacter(1, i);
        testing::internal::GetCapturedStdout();
        for (const char* name : md2GameAnimations) {
            EXPECT_TRUE(hasAnimation(players[1].model, name)) << name;
            EXPECT_TRUE(hasAnimation(players[1].modelSsj, name)) << name;
        }
    }
    characterTextureLoader = loadTexture;
}
