#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {

// What a second copy asks of the running one, and what the running copy answers.
//
// A request is one line "penoka/<version> <command> <length>", optionally followed by fields
// "<key>=<value>" separated by spaces, then exactly <length> bytes of argument. Every version
// understands the request line of its own and of earlier versions; a command it does not know
// (of a later version, for example) is answered with "unknown", never carried out in part.
// Copies before the versioned requests know only the bare line "raise": they close a connection
// that sends anything else without a word, which the second copy takes as a refusal.
//
// The answer is one line "penoka/1 <word>", with a message after a space where the word has one.
inline constexpr int kProtocolVersion = 1;

struct InstanceRequest {
    enum class Command {
        Raise,    // the bare "raise" of every version: bring the window forward
        Show,     // "show": bring the window forward, on the item named by the argument if any
        New,      // "new": a new item holding the argument (code page 932, CR LF line breaks)
        Unknown,  // a command or version this copy does not know
    };
    Command command = Command::Raise;
    QByteArray argument;
    // The desktop's token for bringing a window forward, handed on from the second copy's
    // start (its DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN); empty when it had none.
    QByteArray activationToken;
};

struct InstanceAnswer {
    enum class Result {
        Done,        // carried out
        NoSuchItem,  // "show" of an item that is not there
        NotText,     // "new" with bytes that are no memo text
        Busy,        // a dialog of the running copy is open: nothing was done
        Failed,      // carried out as far as an error, whose message comes along
        Unknown,     // a command this copy does not know
    };
    Result result = Result::Done;
    QString message;
};

// The longest request line and the longest argument the running copy reads.
inline constexpr qsizetype kMaxRequestLine = 1024;
inline constexpr qsizetype kMaxRequestArgument = 1 << 20;

// The bytes of a request, its line and its argument.
QByteArray EncodeRequest(const InstanceRequest& request);
// The bytes of the one request of copies before the versioned requests.
inline constexpr QByteArrayView kBareRaiseRequest("raise\n");

// The answer as its line, and back; nullopt when the bytes are no complete answer.
QByteArray EncodeAnswer(const InstanceAnswer& answer);
std::optional<InstanceAnswer> DecodeAnswer(QByteArrayView bytes);

// Reads a request as its bytes arrive; it says how many it may take next. Bytes sent after a
// request are never taken for another one.
class InstanceRequestReader {
public:
    enum class State { Incomplete, Complete, Malformed };

    // How many bytes the next add() may take at most; more than 0 while Incomplete.
    qsizetype wanted() const;
    // Takes bytes (at most wanted() of them) and says how far the request is.
    State add(QByteArrayView bytes);
    State state() const { return state_; }
    // The request once Complete.
    const InstanceRequest& request() const { return request_; }

private:
    State parseLine();

    enum class Part { Start, BareRaise, Line, Argument };
    Part part_ = Part::Start;
    State state_ = State::Incomplete;
    QByteArray received_;
    qsizetype argumentLength_ = 0;
    InstanceRequest request_;
};

}  // namespace platform
