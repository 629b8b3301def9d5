#pragma once

#include <QList>

#include <optional>
#include <utility>

#include "platform/MessageBox.h"

// The tests' stand-in for the message boxes: it keeps every box the program asks for, in order,
// and answers it at once instead of showing it: with the answer set for the next box, once, or
// else with the standing answer. NoButton as an answer shows the box for real (and keeps it).
class BoxRecorder : public platform::MessageBox {
public:
    // Puts the recorder in place with an empty history and the standing answer.
    static void install(Button standing = Ok) {
        state() = State{standing, std::nullopt, {}};
        setStandIn([](const Shown& box) {
            state().history.append(box);
            if (const std::optional<Button> next = std::exchange(state().next, std::nullopt))
                return *next;
            return state().standing;
        });
    }
    // Leaves the boxes to the desktop again.
    static void uninstall() { setStandIn({}); }

    // The answer to the next box only.
    static void setNextAnswer(Button answer) { state().next = answer; }
    static QList<Shown> history() { return state().history; }
    static void clearHistory() { state().history.clear(); }

private:
    struct State {
        Button standing = Ok;
        std::optional<Button> next;
        QList<Shown> history;
    };
    static State& state() {
        static State recorder;
        return recorder;
    }
};
