#pragma once

// The memo text of the start-up comparison, in UTF-8: every item file holds it (in code page 932,
// with CR LF line breaks) and the floor program shows it.
inline constexpr char kStartupMemoText[] =
    "買い物\n"
    "牛乳 1本、卵 10個、食パン\n"
    "明日の予定: 10時 打ち合わせ (会議室 B)\n"
    "電話 03-1234-5678 に折り返し\n";
