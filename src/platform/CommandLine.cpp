/*
 * Turns the program's arguments into one Invocation, and text meant for a new item into code page
 * 932 bytes, or in either case into a message that says why not. Parse() walks the words once and
 * stops at the first error or help option. MemoTextOfInput() decodes UTF-8 and hands the text on
 * to MemoTextFor(), which does the checks. The messages pass through InUsersLanguage(), which
 * reads the environment anew at each call.
 */
#include "platform/CommandLine.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

#include "storage/Cp932.h"

namespace platform::cli {
namespace {

// The toolkit's options that take the next argument as their value.
constexpr std::array<QStringView, 16> kToolkitOptionsWithValue{
    u"-platform",        u"-platformpluginpath",
    u"-platformtheme",   u"-plugin",
    u"-qwindowgeometry", u"-qwindowicon",
    u"-qwindowtitle",    u"-session",
    u"-style",           u"-stylesheet",
    u"-display",         u"-name",
    u"-geometry",        u"-title",
    u"-visual",          u"-qmljsdebugger",
};

// What is wrong, and where the usage is.
// The toolkit's options without a value.
constexpr std::array<QStringView, 5> kToolkitOptions{u"-reverse", u"-widgetcount", u"-nograb",
                                                     u"-dograb", u"-sync"};

// Starts from a fresh Invocation, so that a value or standard input flag read before the error
// does not reach the caller.
Invocation Wrong(const QString& error) {
    Invocation wrong;
    wrong.action = Invocation::Action::Wrong;
    wrong.error = error + u'\n' +
                  InUsersLanguage(QStringLiteral("使い方は penoka --help で表示します。"),
                                  QStringLiteral("penoka --help shows the usage."));
    return wrong;
}

}  // namespace

// At most one of --new, --show and --version is accepted; with none of them the action stays
// Start. A help option wins over what was read before it, but an earlier error returns first:
// "--new a --help" gives Help, "--bad --help" gives Wrong.
Invocation Parse(const QStringList& arguments) {
    Invocation invocation;
    bool chosen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Claims the single action; false means one was claimed before, also when the same option
        // comes twice.
        const auto choose = [&](Invocation::Action action) {
            if (chosen)
                return false;
            chosen = true;
            invocation.action = action;
            return true;
        };
        if (argument == u"--new" || argument == u"--show") {
            const bool isNew = argument == u"--new";
            if (!choose(isNew ? Invocation::Action::New : Invocation::Action::Show))
                return Wrong(InUsersLanguage(QStringLiteral("ｵﾌﾟｼｮﾝ %1 は 1 つしか使えません。"),
                                             QStringLiteral("only one option of %1 may be given"))
                                 .arg(argument));
            // The value, when one follows; "--" makes the next argument the value as it is.
            if (i + 1 < arguments.size()) {
                // The value is optional, so a following word that begins with a dash is left for
                // the next round: "--new --version" then fails there as a second action. A "--"
                // with nothing after it is left too, and ends as an unknown option.
                const QString& next = arguments[i + 1];
                if (next == u"--" && i + 2 < arguments.size()) {
                    invocation.argument = arguments[i + 2];
                    // Skips the "--" and the value, so that a value such as "--help" is not read
                    // as an option: from "--new" at 0, i goes to 2 and the loop goes on at 3.
                    i += 2;
                } else if (isNew && next == u"-") {
                    // Goes with --new alone; after --show a lone "-" is left over and reported as
                    // unknown.
                    invocation.fromStandardInput = true;
                    ++i;
                } else if (!next.startsWith(u'-')) {
                    invocation.argument = next;
                    ++i;
                }
            }
            continue;
        }
        if (argument == u"--help" || argument == u"-h") {
            // Drops an action and value already read; the words that follow are not looked at.
            invocation = {};
            invocation.action = Invocation::Action::Help;
            return invocation;
        }
        if (argument == u"--version") {
            if (!choose(Invocation::Action::Version))
                return Wrong(
                    InUsersLanguage(QStringLiteral("%1 はほかのｵﾌﾟｼｮﾝと一緒には使えません。"),
                                    QStringLiteral("%1 goes with no other option"))
                        .arg(argument));
            continue;
        }
        // The toolkit's own options, with their values.
        const bool takesValue =
            std::find(kToolkitOptionsWithValue.begin(), kToolkitOptionsWithValue.end(), argument) !=
            kToolkitOptionsWithValue.end();
        // Skips whatever word follows, even one that looks like an option of this program. With no
        // word left, the option falls through to the dash check and counts as unknown.
        if (takesValue && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (std::find(kToolkitOptions.begin(), kToolkitOptions.end(), argument) !=
            kToolkitOptions.end())
            continue;
        if (argument.startsWith(u'-'))
            return Wrong(InUsersLanguage(QStringLiteral("不明なｵﾌﾟｼｮﾝ %1 です。"),
                                         QStringLiteral("unknown option %1"))
                             .arg(argument));
        // Reached by a plain word that no option took, such as "b" in "--new a b".
        return Wrong(InUsersLanguage(QStringLiteral("余分な引数 %1 があります。"),
                                     QStringLiteral("unexpected argument %1"))
                         .arg(argument));
    }
    return invocation;
}

// The first variable that is not empty decides alone: with LC_ALL=C and LANG=ja_JP.UTF-8 the
// answer is false.
bool JapaneseMessages() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return value.startsWith("ja");
    }
    return false;
}

QString InUsersLanguage(const QString& japanese, const QString& english) {
    return JapaneseMessages() ? japanese : english;
}

// Both texts repeat the options of Parse() and the numbers of ExitCode, so a change to either has
// to be made here in each language.
QString HelpText() {
    return InUsersLanguage(
        QStringLiteral(
            "使い方: penoka [ｵﾌﾟｼｮﾝ]\n"
            "短いメモをいくつも持つ小さなメモ帳。ペノカが動いていれば、その窓を前に出します。\n"
            "\n"
            "  --new [ﾃｷｽﾄ]    ﾃｷｽﾄを持つ新しい項目 (次の「メモ」と番号の名前) を作って表示します\n"
            "  --new -         標準入力 (UTF-8) のﾃｷｽﾄで新しい項目を作ります\n"
            "  --show [項目]   ペノカを前に出し、項目を指定すればその項目を表示します\n"
            "  -h, --help      この使い方を表示します\n"
            "  --version       版を表示します\n"
            "\n"
            "ペノカが動いていなければ、--new と --show はペノカを起動します。\n"
            "\n"
            "終了ｺｰﾄﾞ:\n"
            "  0  できました\n"
            "  1  できませんでした (項目がない、ﾒﾓに保存できない文字、ｴﾗｰ、画面がない)\n"
            "  2  ｺﾏﾝﾄﾞ行が正しくありません\n"
            "  3  動いているペノカが要求を受け付けませんでした (古い版、または応答なし)\n"),
        QStringLiteral(
            "Usage: penoka [option]\n"
            "A small memo pad that keeps many short memos. When it runs already, its window is\n"
            "brought forward.\n"
            "\n"
            "  --new [TEXT]    make a new item (the next default name) holding TEXT, and show it\n"
            "  --new -         make a new item holding standard input (UTF-8)\n"
            "  --show [ITEM]   bring the window forward, showing ITEM when given\n"
            "  -h, --help      show this usage\n"
            "  --version       show the version\n"
            "\n"
            "--new and --show start the program when it does not run.\n"
            "\n"
            "Exit codes:\n"
            "  0  done\n"
            "  1  not done (no such item, a character a memo cannot hold, an error, no display)\n"
            "  2  the command line is wrong\n"
            "  3  the running copy did not take the request (an older version, or no answer)\n"));
}

// PENOKA_VERSION has to be a macro for a string literal, as it is joined to its neighbours at
// compile time.
QString VersionText() {
    return QStringLiteral("penoka " PENOKA_VERSION "\n");
}

MemoTextOrError MemoTextFor(const QString& text, qsizetype maxBytes) {
    // Folding comes before the check, so that the check judges the replaced forms.
    QString lines = cp932::Folded(text);
    // The pair has to go before the lone CR, or "a\r\nb" would end up with two breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    lines.replace(QChar::ParagraphSeparator, u'\n');
    lines.replace(QChar::LineSeparator, u'\n');
    for (qsizetype i = 0; i < lines.size();) {
        // A surrogate pair is one character in two UTF-16 units and has to be looked up whole.
        const qsizetype length = lines[i].isHighSurrogate() && i + 1 < lines.size() ? 2 : 1;
        const QStringView character = QStringView(lines).sliced(i, length);
        // The first character that fails ends the work. Its code is padded to at least four
        // digits: E9 shows as U+00E9, 1F600 as U+1F600.
        if (character != u"\n" && !cp932::HasStrictForm(character))
            return {std::nullopt,
                    InUsersLanguage(
                        QStringLiteral("「%1」(U+%2) はﾒﾓに保存できない文字です。"
                                       "項目は作りませんでした。"),
                        QStringLiteral("the character \"%1\" (U+%2) cannot be kept in a memo "
                                       "(code page 932); no item was made"))
                        .arg(character.toString(),
                             QString::number(character.toString().toUcs4().value(0), 16)
                                 .toUpper()
                                 .rightJustified(4, u'0'))};
        i += length;
    }
    lines.replace(u'\n', QStringLiteral("\r\n"));
    QByteArray bytes = cp932::Encode(lines);
    // The limit is on encoded bytes, with each break counted as two: "a\nb" makes 4. A size equal
    // to maxBytes is accepted.
    if (bytes.size() > maxBytes)
        return {std::nullopt,
                InUsersLanguage(QStringLiteral("ﾃｷｽﾄが長すぎます (%1 ﾊﾞｲﾄ、最大 %2 ﾊﾞｲﾄ)。"
                                               "項目は作りませんでした。"),
                                QStringLiteral("the text is too long (%1 bytes, at most %2); no "
                                               "item was made"))
                    .arg(bytes.size())
                    .arg(maxBytes)};
    return {std::move(bytes), {}};
}

MemoTextOrError MemoTextOfInput(const QByteArray& input, qsizetype maxBytes) {
    // Stateless makes a sequence cut off at the end of the input an error, instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs in the conversion to QString, so hasError() tells something only after
    // this line; with auto nothing would be decoded yet.
    const QString text = decoder(input);
    if (decoder.hasError())
        return {
            std::nullopt,
            InUsersLanguage(QStringLiteral("標準入力が UTF-8 のﾃｷｽﾄではありません。"
                                           "項目は作りませんでした。"),
                            QStringLiteral("standard input is no UTF-8 text; no item was made"))};
    return MemoTextFor(text, maxBytes);
}

QString UnknownItemMessage(const QString& item) {
    return InUsersLanguage(QStringLiteral("項目 %1 はありません。"),
                           QStringLiteral("there is no item %1"))
        .arg(item);
}

QString NotTextMessage() {
    return InUsersLanguage(QStringLiteral("ﾒﾓのﾃｷｽﾄとして受け付けられませんでした。"),
                           QStringLiteral("the running copy did not take the text as a memo"));
}

QString BusyMessage() {
    return InUsersLanguage(
        QStringLiteral("ペノカのﾀﾞｲｱﾛｸﾞが開いています。閉じてからやり直してください。"),
        QStringLiteral("a dialog of ペノカ is open; close it and try again"));
}

QString NotAnsweredMessage() {
    return InUsersLanguage(QStringLiteral("動いているペノカが応答しません。"),
                           QStringLiteral("the running ペノカ does not answer"));
}

QString NotKnownMessage() {
    return InUsersLanguage(
        QStringLiteral("動いているペノカはこの要求を知りません (古い版です)。"
                       "ペノカを閉じてからやり直してください。"),
        QStringLiteral("the running ペノカ does not know this request (it is an older "
                       "version); close it and try again"));
}

QString NoDisplayMessage() {
    return InUsersLanguage(
        QStringLiteral("画面に表示できません: Qt のﾌﾟﾗｯﾄﾌｫｰﾑ ﾌﾟﾗｸﾞｲﾝを使えません。"
                       "X11 か Wayland のﾃﾞｽｸﾄｯﾌﾟで起動してください (Wayland には qt6-wayland "
                       "が要ります)。"),
        QStringLiteral("cannot show a window: no Qt platform plugin could be used. Start it "
                       "in an X11 or Wayland desktop (Wayland needs qt6-wayland)."));
}

}  // namespace platform::cli
