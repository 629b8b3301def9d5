#pragma once

// The characters that other tables of code page 932's characters (the JIS ones, which input
// methods on Linux follow) give in place of the code page's own, each with the code page's own
// form: the two stand for one character of the code page. The code page's text folding and the
// search folding both take them from here.
struct JisForm {
    char16_t jis;
    char16_t codePage;
};

inline constexpr JisForm kJisForms[] = {
    {0x301C, 0xFF5E},  // wave dash: fullwidth tilde (0x8160)
    {0x2212, 0xFF0D},  // minus sign: fullwidth hyphen-minus (0x817C)
    {0x2014, 0x2015},  // em dash: horizontal bar (0x815C)
    {0x2016, 0x2225},  // double vertical line: parallel to (0x8161)
    {0x00A2, 0xFFE0},  // cent sign: fullwidth cent sign (0x8191)
    {0x00A3, 0xFFE1},  // pound sign: fullwidth pound sign (0x8192)
    {0x00AC, 0xFFE2},  // not sign: fullwidth not sign (0x81CA)
};
