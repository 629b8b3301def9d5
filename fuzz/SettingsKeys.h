#pragma once

#include <QByteArray>

#include <array>

// The sections and keys the program reads and writes, in code page 932.
struct SettingsKey {
    QByteArray section;
    QByteArray key;
};

inline const std::array<SettingsKey, 13> kProgramKeys = {{
    {"\x8D\x80\x96\xDA", "\x8D\x80\x96\xDA\x96\xBC"},  // [項目] 項目名
    {"\xCC\xAB\xDD\xC4", "\x8E\xED\x97\xDE"},          // [ﾌｫﾝﾄ] 種類
    {"\xCC\xAB\xDD\xC4", "\xBB\xB2\xBD\xDE"},          // [ﾌｫﾝﾄ] ｻｲｽﾞ
    {"\xCC\xAB\xDD\xC4", "\x90\x46"},                  // [ﾌｫﾝﾄ] 色
    {"\xCC\xAB\xDD\xC4", "Style"},
    {"\xCC\xAB\xB0\xD1", "Back"},  // [ﾌｫｰﾑ]
    {"\xCC\xAB\xB0\xD1", "Left"},
    {"\xCC\xAB\xB0\xD1", "Top"},
    {"\xCC\xAB\xB0\xD1", "Width"},
    {"\xCC\xAB\xB0\xD1", "Height"},
    {"\xCC\xAB\xB0\xD1", "\x91\x4F\x96\xCA"},          // 前面
    {"\xB5\xCC\xDF\xBC\xAE\xDD", "Lock"},              // [ｵﾌﾟｼｮﾝ]
    {"\xB5\xCC\xDF\xBC\xAE\xDD", "\x8D\x80\x96\xDA"},  // a key no step uses, as a bystander
}};
