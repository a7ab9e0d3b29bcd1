/*
 * Makes and removes the bots and enemies that scripts ask for, and turns level texts, scores and
 * times into strings for them. CreateObject picks the maker by class name and first checks that
 * there is a current level; CreateBot and CreateEnemy rely on that and use the level untested.
 * Each maker hands its object to the level and deletes it if the level refuses, so the caller gets
 * an accepted object or null. DeleteObject frees a bot at once but only marks an enemy.
 */
#include "script/game/script_engine.h"

#include <cinttypes>
#include <cstdio>

#include "elements/bot.h"
#include "elements/element_factory.h"
#include "elements/level_geometry.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "engine/maths/angle.h"
#include "files/game_values.h"
#include "files/value_texts.h"
#include "game/levelstate.h"
#include "script/token.h"

namespace {

// Colours of a bot made without any: both its first and its second colour.
constexpr float kDefaultBotColour[3] = {0.4235f, 1.0f, 0.7529f};
// Its second colour when only the first is given.
constexpr float kDefaultBotSecondColour[3] = {0.2f, 0.6f, 1.0f};

float NumberArgument(const NX_CPtrArray& arguments, int32_t index) {
    return ToNumber(ScriptArgument(arguments, index));
}

}  // namespace

NX_CScriptObject* CScriptEngine::CreateObject(const std::string& className, const std::string& objectName,
                                              const NX_CPtrArray& arguments) {
    if (!g_CurrentLevelstate)
        return nullptr;
    if (className == "Bot")
        return CreateBot(objectName, arguments);
    if (className == "Enemy")
        return CreateEnemy(objectName, arguments);
    return nullptr;
}

NX_CScriptObject* CScriptEngine::CreateBot(const std::string& name, const NX_CPtrArray& arguments) {
    CLevelstate& level = *g_CurrentLevelstate;
    const int32_t n = arguments.GetCount();
    float colours[6];
    for (int32_t i = 0; i < 3; ++i) {
        // Arguments 3 to 5 are the first colour and 6 to 8 the second, and each is taken only when
        // complete. With 7 arguments the first colour is read, the seventh is ignored and the
        // second colour is the blue default.
        colours[i] = n >= 6 ? NumberArgument(arguments, 3 + i) : kDefaultBotColour[i];
        colours[3 + i] = n >= 9   ? NumberArgument(arguments, 6 + i)
                         : n >= 6 ? kDefaultBotSecondColour[i]
                                  : kDefaultBotColour[i];
    }
    auto* bot = new CBot(this, name, colours[0], colours[1], colours[2], colours[3], colours[4], colours[5]);
    if (!level.AddBot(bot, 1)) {
        delete bot;
        return nullptr;
    }
    bot->SetEmotion("neutral");
    // With one or two arguments neither branch runs, and the bot stays where its constructor and
    // AddBot left it.
    if (n == 0) {
        bot->MoveToWorld(Vec3{});
    } else if (n >= 3) {
        Vec3 point{NumberArgument(arguments, 0), NumberArgument(arguments, 1), NumberArgument(arguments, 2)};
        ClampToWorld(&point.x, &point.y);
        bot->PlaceAt(point);
    }
    return bot;
}

NX_CScriptObject* CScriptEngine::CreateEnemy(const std::string& name, const NX_CPtrArray& arguments) {
    CLevelstate& level = *g_CurrentLevelstate;
    const int32_t n = arguments.GetCount();
    if (n < 3)
        return nullptr;
    CPreset* preset = level.FindPresetByName(Unquote(ScriptArgument(arguments, 0)).c_str());
    // Only presets whose element type is in category 0 can be made by this class name; others
    // answer null before an element id is taken.
    if (!preset || GetElementCategory(preset->elementType) != 0)
        return nullptr;
    const uint32_t flag = n >= 4 && ScriptArgument(arguments, 3) == "true" ? 1 : 0;
    Vec3 point{NumberArgument(arguments, 1), NumberArgument(arguments, 2), 0.0f};
    ClampToWorld(&point.x, &point.y);
    CEnemy* element = CreateElement(preset->elementType, level.NextElementId(), point, nullptr, name, flag, 0);
    if (!element)
        return nullptr;
    // The point was already clamped to the world, but it can still lie outside the level. The test
    // needs the made element, because its own flags can exempt it.
    if (!(element->flags & kEnemyFlagPlacedAnywhere) && !IsPointInCurrentLevel(point.x, point.y)) {
        delete element;
        return nullptr;
    }
    // Scripts give degrees and the element keeps radians: 90 / 360 * two pi is a quarter turn.
    // Without a fifth argument the angle is left as made.
    if (n >= 5)
        element->angle = float(double(NumberArgument(arguments, 4)) / 360.0 * double(kTwoPi));
    element->ApplyPreset(preset);
    if (!level.AddElement(element, 1)) {
        delete element;
        return nullptr;
    }
    return element;
}

void CScriptEngine::DeleteObject(NX_CScriptObject* object) {
    if (!object)
        return;
    if (object->scriptTag == "Bot") {
        CLevelstate* level = g_CurrentLevelstate;
        if (!level)
            return;
        // The bot leaves the level's list before it is deleted, so the list keeps no pointer to
        // freed memory.
        for (int32_t i = 0; i < level->bots.GetCount(); ++i)
            if (level->bots.GetAt(i) == static_cast<void*>(object)) {
                level->bots.RemoveAt(i);
                break;
            }
        delete object;
        return;
    }
    if (object->scriptTag == "Enemy") {
        // Unreachable by name at once; the element itself goes at the end of its frame.
        if (object->scriptEngine) {
            object->scriptEngine->UnregisterObject(object);
            object->scriptEngine = nullptr;
        }
        // Removed by the script: it leaves quietly, unlike a kill.
        if (CEnemy* element = dynamic_cast<CEnemy*>(object)) {
            element->dead = 1;
            element->classState = kLeaveQuietly;
        }
    }
}

std::string CScriptEngine::GetScriptText(const std::string& name) {
    std::string text;
    // A failed search may have left something in text, so it is cleared; with no level the answer
    // is empty too.
    if (g_CurrentLevelstate && !g_CurrentLevelstate->FindScriptText(name, text))
        text.clear();
    return text;
}

std::string CScriptEngine::FormatScore(float value) {
    return Quote(FormatGroupedNumber(TruncateToInt(value)));
}

// Counts 60 frames to the second. 3725 frames are 62083 milliseconds, giving "01:02.083" with flag
// set and "01:02" without. The sign is printed apart from the magnitude, so -30 frames give
// "-00:00.500". Minutes are not wrapped into hours and may take more than two digits.
std::string CScriptEngine::FormatTime(float frames, uint32_t flag) {
    // 64 bits: frames near the int32 limit times 1000 must not overflow.
    const int64_t milliseconds = int64_t(TruncateToInt(frames)) * 1000 / 60;
    const int64_t magnitude = milliseconds < 0 ? -milliseconds : milliseconds;
    const int64_t minutes = magnitude / 60000;
    const int64_t seconds = (magnitude / 1000) % 60;
    char text[48];
    if (flag)
        std::snprintf(text, sizeof text, "%s%02" PRId64 ":%02" PRId64 ".%03" PRId64, milliseconds < 0 ? "-" : "",
                      minutes, seconds, magnitude % 1000);
    else
        std::snprintf(text, sizeof text, "%s%02" PRId64 ":%02" PRId64, milliseconds < 0 ? "-" : "", minutes,
                      seconds);
    return Quote(text);
}
