/*
 * Turns the requests and answers that two copies exchange into bytes and back. A versioned request
 * is one text line with the version, a command word, the argument's length and optional fields,
 * followed by the raw argument; an answer is one line with a result word and perhaps a message.
 * Requests arrive in pieces, so the reader is a state machine: its caller reads at most wanted()
 * bytes, passes them to add() and repeats while the state is Incomplete. The first byte chooses
 * between the bare raise request and a versioned line, and parseLine() then sets how much argument
 * to expect.
 */
#include "platform/InstanceProtocol.h"

#include <QList>

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr QByteArrayView kPrefix("penoka/");

// Used for both writing and reading. Raise is absent because it travels in its bare form, and
// Unknown because it is what remains when no word matches.
constexpr std::array<std::pair<InstanceRequest::Command, QByteArrayView>, 2> kCommands{{
    {InstanceRequest::Command::Show, "show"},
    {InstanceRequest::Command::New, "new"},
}};

// A result missing here would be sent without a word, and DecodeAnswer would reject the line.
constexpr std::array<std::pair<InstanceAnswer::Result, QByteArrayView>, 6> kResults{{
    {InstanceAnswer::Result::Done, "done"},
    {InstanceAnswer::Result::NoSuchItem, "no-item"},
    {InstanceAnswer::Result::NotText, "not-text"},
    {InstanceAnswer::Result::Busy, "busy"},
    {InstanceAnswer::Result::Failed, "failed"},
    {InstanceAnswer::Result::Unknown, "unknown"},
}};

constexpr QByteArrayView kTokenKey("token=");

// A field's value holds no space, line break or control character.
bool IsFieldValue(QByteArrayView value) {
    for (const char c : value) {
        // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as
        // control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

// A decimal number of digits only, within the limit.
std::optional<qsizetype> Length(QByteArrayView text, qsizetype limit) {
    // Nine digits give at most 999999999, so the sum below cannot overflow even a 32-bit
    // qsizetype.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    qsizetype value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return value;
}

}  // namespace

QByteArray EncodeRequest(const InstanceRequest& request) {
    QByteArrayView word = "unknown";
    for (const auto& [command, name] : kCommands) {
        if (command == request.command)
            word = name;
    }
    // The bare form carries neither argument nor token.
    if (request.command == InstanceRequest::Command::Raise)
        return kBareRaiseRequest.toByteArray();
    QByteArray line = kPrefix.toByteArray() + QByteArray::number(kProtocolVersion) + ' ' +
                      word.toByteArray() + ' ' + QByteArray::number(request.argument.size());
    // A token that would break the line's fields, or take half the line's limit or more, is left
    // out and the request goes without it.
    if (!request.activationToken.isEmpty() && IsFieldValue(request.activationToken) &&
        request.activationToken.size() < kMaxRequestLine / 2)
        line += ' ' + kTokenKey.toByteArray() + request.activationToken;
    // The length counts bytes, so the argument itself may hold line breaks.
    return line + '\n' + request.argument;
}

QByteArray EncodeAnswer(const InstanceAnswer& answer) {
    QByteArray line = kPrefix.toByteArray() + QByteArray::number(kProtocolVersion) + ' ';
    for (const auto& [result, word] : kResults) {
        if (result == answer.result)
            line += word.toByteArray();
    }
    // DecodeAnswer refuses a line break inside the line, so those in the message become spaces.
    if (!answer.message.isEmpty()) {
        QString message = answer.message;
        message.replace(u'\n', u' ').replace(u'\r', u' ');
        line += ' ' + message.toUtf8();
    }
    return line + '\n';
}

std::optional<InstanceAnswer> DecodeAnswer(QByteArrayView bytes) {
    // The prefix does not end in a line break, so what passes has at least 8 bytes and the length
    // computed next is never negative.
    if (!bytes.endsWith('\n') || !bytes.startsWith(kPrefix))
        return std::nullopt;
    const QByteArrayView line = bytes.sliced(kPrefix.size(), bytes.size() - kPrefix.size() - 1);
    if (line.contains('\n'))
        return std::nullopt;
    const qsizetype versionEnd = line.indexOf(' ');
    // The version must be a number but is not compared: "penoka/7 busy try later" still gives Busy
    // with the message "try later".
    if (versionEnd <= 0 || !Length(line.first(versionEnd), 1 << 20))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(versionEnd + 1);
    const qsizetype wordEnd = rest.indexOf(' ');
    const QByteArrayView word = wordEnd < 0 ? rest : rest.first(wordEnd);
    for (const auto& [result, name] : kResults) {
        if (word == name) {
            InstanceAnswer answer{result, {}};
            if (wordEnd >= 0)
                answer.message = QString::fromUtf8(rest.sliced(wordEnd + 1));
            return answer;
        }
    }
    return std::nullopt;
}

// Stays above zero while the state is Incomplete; a read of zero bytes would look like the end of
// the connection.
qsizetype InstanceRequestReader::wanted() const {
    if (state_ != State::Incomplete)
        return 0;
    switch (part_) {
        case Part::Start:
            return 1;
        case Part::BareRaise:
            return kBareRaiseRequest.size() - received_.size();
        case Part::Line:
            return kMaxRequestLine - received_.size();
        case Part::Argument:
            return argumentLength_ - request_.argument.size();
    }
    return 0;
}

InstanceRequestReader::State InstanceRequestReader::add(QByteArrayView bytes) {
    if (state_ != State::Incomplete || bytes.isEmpty())
        return state_;
    // Bytes beyond wanted() are dropped, not kept for the next call.
    bytes = bytes.first(qMin(bytes.size(), wanted()));
    switch (part_) {
        case Part::Start:
            received_ = bytes.toByteArray();
            if (kBareRaiseRequest.startsWith(received_))
                part_ = Part::BareRaise;
            else if (kPrefix.startsWith(received_))
                part_ = Part::Line;
            else
                return state_ = State::Malformed;
            break;
        case Part::BareRaise:
            received_ += bytes;
            if (!kBareRaiseRequest.startsWith(received_))
                return state_ = State::Malformed;
            break;
        case Part::Line:
            received_ += bytes;
            break;
        case Part::Argument:
            request_.argument += bytes;
            break;
    }
    if (part_ == Part::BareRaise && received_.size() == kBareRaiseRequest.size()) {
        request_ = {};
        return state_ = State::Complete;
    }
    if (part_ == Part::Line) {
        const qsizetype end = received_.indexOf('\n');
        if (end < 0) {
            // Refusing a full line without a line break also keeps wanted() above zero. A line
            // shorter than the prefix must begin it, as "pen" does; a longer one must begin with
            // it.
            if (received_.size() >= kMaxRequestLine ||
                !(kPrefix.startsWith(received_) || received_.startsWith(kPrefix)))
                return state_ = State::Malformed;
            return state_;
        }
        // What came after the line begins the argument.
        const QByteArray after = received_.sliced(end + 1);
        received_.truncate(end);
        if (parseLine() != State::Incomplete)
            return state_;
        part_ = Part::Argument;
        // With a length of 5 and "abc" already read after the line, wanted() next asks for 2
        // bytes.
        request_.argument = after.first(qMin(after.size(), argumentLength_));
    }
    // A length of 0 completes the request in the same call that ended its line.
    if (part_ == Part::Argument && request_.argument.size() == argumentLength_)
        state_ = State::Complete;
    return state_;
}

// The request line, without its end: "penoka/<version> <command> <length>[ <field>...]".
InstanceRequestReader::State InstanceRequestReader::parseLine() {
    const QList<QByteArray> words = received_.sliced(kPrefix.size()).split(' ');
    const std::optional<qsizetype> version =
        words.isEmpty() ? std::nullopt : Length(words[0], 1 << 20);
    if (!version || words.size() < 3)
        return state_ = State::Malformed;
    // A bad length is judged only once the command is known, so an unknown command still gets its
    // answer.
    const std::optional<qsizetype> length = Length(words[2], kMaxRequestArgument);
    request_ = {};
    request_.command = InstanceRequest::Command::Unknown;
    // A later version's request may mean something else by the same words: it is not guessed at.
    if (*version <= kProtocolVersion) {
        for (const auto& [command, name] : kCommands) {
            if (words[1] == name)
                request_.command = command;
        }
    }
    if (request_.command == InstanceRequest::Command::Unknown)
        return state_ = State::Complete;  // answered as unknown, without its argument
    if (!length)
        return state_ = State::Malformed;
    for (qsizetype i = 3; i < words.size(); ++i) {
        // If the token is repeated, the last one counts.
        if (words[i].startsWith(kTokenKey))
            request_.activationToken = words[i].sliced(kTokenKey.size());
        // Fields of later versions are left alone.
    }
    argumentLength_ = *length;
    return State::Incomplete;
}

}  // namespace platform
