#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_regex and fuzz_search: one input for each of PCRE's pattern features
(pcrepattern(3)), in the input layouts those targets read. Run it from anywhere; it replaces corpus/regex
and corpus/search."""
import pathlib
import shutil

HERE = pathlib.Path(__file__).resolve().parent

# name: (pattern, subject). Subjects are bytes in code page 1251 where they hold Russian text.
FEATURES = {
    "accept_optional": (rb"(?:(*ACCEPT))?abc", b"xxab"),
    "accept_in_group": (rb"(a(*ACCEPT)b)c", b"ac"),
    "commit": (rb"(*COMMIT)ABC", b"xyzABC"),
    "commit_backtrack": (rb"a+(*COMMIT)b", b"aaac aab"),
    "prune": (rb"a+(*PRUNE)b|ac", b"aaac"),
    "skip": (rb"a+(*SKIP)b|.c", b"aaac"),
    "skip_mark": (rb"a(*MARK:m)a+(*SKIP:m)b", b"aaaacaab"),
    "then": (rb"a(b(*THEN)c|d)|ae", b"abe abd"),
    "fail": (rb"a(*FAIL)|b", b"ab"),
    "no_start_opt": (rb"(*NO_START_OPT)(*COMMIT)ABC", b"xyzABC"),
    "limit_match": (rb"(*LIMIT_MATCH=50)(a+)+$", b"aaaaaaaaaaaaaaaaaaaab"),
    "newline_crlf": (rb"(*CRLF)(?m)^b$", b"a\r\nb\r\n"),
    "newline_any": (rb"(*ANY)(?m)x$", b"x\x85y"),
    "bsr_anycrlf": (rb"(*BSR_ANYCRLF)\R+", b"a\r\n\x0bb"),
    "atomic": (rb"(?>a+)b|a+c", b"aaac"),
    "atomic_group_repeat": (rb"(?>(x)*)y", b"x$0y"),
    "possessive": (rb"a++b|a*+c", b"aaac"),
    "possessive_group": (rb"(x)*+y", b"x$0y"),
    "possessive_brace": (rb"(ab){1,3}+b", b"ababab"),
    "recursion_whole": (rb"\((?:[^()]|(?R))*\)", b"x(a(b)c)y"),
    "recursion_numbered": (rb"(a|b(?1))+c", b"bbac"),
    "recursion_named": (rb"(?<p>\[(?:[^][]|(?&p))*\])", b"[a[b]]"),
    "subroutine_relative": (rb"(x)(?-1)+", b"xxx"),
    "conditional_group": (rb"(a)?(?(1)b|c)", b"ab c"),
    "conditional_assert": (rb"(?(?=\d)\d{2}|[a-z]+)", b"1x ab 12"),
    "conditional_recursion": (rb"(?(R)a|b(?R)?)", b"ba"),
    "conditional_define": (rb"(?(DEFINE)(?<d>\d+))(?&d)-(?&d)", b"12-34"),
    "grapheme": (rb"\X{2}", b"\r\n"),
    "grapheme_text": (rb"^\X+$", b"\xd1\xe8\xeb\xe0\r\n"),
    "keep_out": (rb"ab\Kcd", b"xabcd"),
    "keep_in_lookahead": (rb"(?=ab\K)", b"ab"),
    "keep_in_lookbehind": (rb"(?<=\Ka)b", b"ab"),
    "lookbehind": (rb"(?<=ab|x)c", b"abc xc"),
    "lookbehind_negative": (rb"(?<!\d)\d{2}", b"123 45"),
    "lookahead_negative": (rb"\w+(?!\d)", b"abc1"),
    "backreference": (rb"(\w)\1", b"hello"),
    "backreference_relative": (rb"(a)(b)\g{-2}", b"aba"),
    "backreference_named": (rb"(?<q>['\"]).*?\k<q>", b"say 'hi'"),
    "quote": (rb"\Qa.b*\E+", b"a.b*b*"),
    "option_caseless": (rb"(?i)abc", b"ABC"),
    "option_cyrillic_caseless": (b"(?i)\xf1\xe8\xeb\xe0", b"\xd1\xc8\xcb\xc0 \xd1\xe8\xeb\xe0"),
    "option_dotall_multiline": (rb"(?sm)^a.b$", b"x\na\nb"),
    "option_extended": (rb"(?x) a \ b # comment", b"a b"),
    "option_ungreedy": (rb"(?U)a+", b"aaa"),
    "callout": (rb"(?C1)a(?C2)b", b"ab"),
    "classes": (rb"[[:alpha:]][^[:digit:]]\h\v", b"ab \n"),
    "class_bytes": (b"[\xc0-\xdf]+", b"\xd1\xc8\xcb\xc0"),
    "property": (rb"\p{Lu}\P{L}", b"A1"),
    "anchors": (rb"\Aa|b\z|c\Z|\Gd", b"dabc\n"),
    "word_boundary": (rb"\bab\B", b"abc"),
    "counted": (rb"a{2,}?b{,3}c{3}", b"aab{,3}ccc"),
    "empty_match_global": (rb"x*", b"axb"),
    "backtrack_blowup": (rb"(a+)+$", b"a" * 40 + b"b"),
    "star_star": (rb".*.*.*[#~]", b"q" * 300),
    "deep_recursion": (rb"(.|\s)*c", b"a" * 3000 + b"c"),
    "too_many_groups": (b"(a)" * 100, b"a" * 100),
    "bad_pattern": (rb"(ab", b"(ab"),
    "dupnames": (rb"(?J)(?<n>a)|(?<n>b)", b"b"),
    "branch_reset": (rb"(?|(a)|(b))\1", b"bb"),
    "octal_hex": (rb"\x41\101\o{102}\cA", b"AAB\x01"),
    "backreference_then_literal": (rb"\xd0: (\d\d*)\(x\) \1\(", b"\xd0: 12(x) 12( \xd0: 1(x) 2("),
    "backreference_across": (rb"(\d)\d* k[\s\S]*\1 l", b"12 k 3 l 1 l"),
    "row_at_line_end": (rb"x\d{2}$", b"ax12\n"),
    "branches_share_text": (rb"(abc|xbcd\d)+y", b"xbcd1abcy"),
}

KEYWORDS = b"\xd1\xe8\xeb\xe0|\xca\xeb\xe0\xf1\xf1"  # Сила|Класс
LORE = (b"\xce\xe1\xfa\xe5\xea\xf2 '\xec\xe5\xf7', \xd2\xe8\xef \xef\xf0\xe5\xe4\xec\xe5\xf2\xe0: "
        b"\xce\xd0\xd3\xc6\xc8\xc5 \xd1\xe8\xeb\xe0 14 +2 \xea \xf1\xe8\xeb\xe5 \xc2\xe5\xf1: 3")


def regex_input(options, limits, pattern, tmpl, match_mods, subst_mods, repeat, subject):
    return bytes([options, limits]) + pattern + b"\0" + tmpl + b"\0" + match_mods + b"\0" + subst_mods + b"\0" + \
        bytes([repeat]) + subject


def search_input(options, limits, lore_pick, text, lines):
    return bytes([options, limits, lore_pick]) + text + b"\0" + b"\n".join(lines)


def write(folder, name, data):
    (folder / name).write_bytes(data)


def main():
    regex = HERE / "corpus" / "regex"
    search = HERE / "corpus" / "search"
    for folder in (regex, search):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    for i, (name, (pattern, subject)) in enumerate(FEATURES.items()):
        # Alternate JIT, fixed limits, a polling control and study over the features.
        options = (i & 1) | (i & 2) | ((i % 3) << 2) | ((i % 5) << 4)
        mods = [b"", b"g", b"o", b"go", b"i"][i % 5]
        write(regex, name, regex_input(options, i % 256, pattern, b"<$&|$1>", b"", mods, 0, subject))
        write(search, name, search_input(i % 8, i % 256, (i * 37) & 0xff, pattern, [subject, LORE]))
    write(regex, "fold_line_ends", regex_input(1, 0, b"\r\n|\n\r|\n", b" ", b"g", b"g", 0, b"x\r\ny\n\rz\nw"))
    write(regex, "keywords_long", regex_input(3, 4, KEYWORDS, b"\r\n$1", b"", b"g", 40, LORE + b" "))
    write(regex, "stopped", regex_input(8, 0, rb"(a|aa)*$", b"x", b"", b"g", 0, b"a" * 30 + b"b"))
    write(search, "keywords", search_input(0, 3, 0xff, KEYWORDS, [LORE]))
    write(search, "escapes", search_input(1, 3, 0xff, b"+2 \xea", [LORE, b"+2 k"]))
    write(search, "example_accept", search_input(0, 4, 0xff, b"(?:\xd1\xe8\xeb\xe0(*ACCEPT))?[\\s\\S]{5000}",
                                                   [LORE, b"x" * 100]))
    write(search, "first_failure", search_input(0, 1, 0, rb"(*COMMIT)(a|b)*+$",
                                                  [b"b" + b"a" * 30 + b"c", b"a" + b"ab" * 20 + b"c", b"zz"]))
    write(search, "empty", search_input(1, 3, 0x3f, b"", [b"one", b"two"]))
    # Without case: «сила» finds «СИЛА» and «Сила», «ё» finds «Ё», \w knows the Russian letters.
    write(search, "caseless", search_input(2, 3, 0xff, b"\xf1\xe8\xeb\xe0|\xb8", [LORE, b"\xd1\xc8\xcb\xc0 \xa8"]))
    write(search, "caseless_word", search_input(6, 4, 0x40, rb"\b\w+\b\s[[:upper:]]", [b"\xe0\xe1 \xc0"]))
    # Lines that adjoin in one buffer, as a loaded file holds them: a text then a group of texts, the line's start
    # and a lookahead, a lookbehind and a word edge, a few texts at once; with and without case.
    tip = b"\xd2\xe8\xef \xef\xf0\xe5\xe4\xec\xe5\xf2\xe0: "
    write(search, "adjoining_group", search_input(8, 3, 0xff, tip + b"(\xce\xd0\xd3\xc6\xc8\xc5|\xc1\xd0\xce\xcd\xdf) ",
                                                    [LORE, b"x " + tip]))
    write(search, "adjoining_start", search_input(10, 3, 0x0f, rb"\A\xce\xe1\xfa\xe5\xea\xf2 '(?!x|y)\w", [LORE, b"a"]))
    write(search, "adjoining_behind", search_input(12, 3, 0x07, rb"(?<=\xd1\xe8\xeb\xe0 )\d\b", [LORE, b"1"]))
    write(search, "adjoining_texts", search_input(10, 3, 0xff, KEYWORDS + b"|3", [LORE, b"\xf1\xe8\xeb", b"\xe0"]))
    # Gaps next to texts and groups of texts, and words in capitals found together, over adjoining lines: a quoted
    # name around words, a bounded gap, words then any text then a literal; the second with and without case; under
    # limits the reference's interpreter meets on none of these lines.
    write(search, "adjoining_quoted", search_input(8, 0x34, 0xff, b"'[^']*(?:\xec\xe5\xf7|Sword)[^']*'",
                                                     [LORE, b"'x \xec\xe5\xf7 y'", b"'a' \xec\xe5\xf7 '"]))
    write(search, "adjoining_bounded_gap", search_input(10, 0x34, 0xff, b"\xd1\xe8\xeb\xe0[\\s\\S]{1,4}\\d",
                                                          [LORE, b"\xd1\xe8\xeb\xe0 +2", b"\xd1\xe8\xeb\xe0 xxxxx1"]))
    write(search, "adjoining_words_gap", search_input(8, 0x34, 0xff, b"(?:\xcc\xc5\xd7|AC|ab)[\\s\\S]*\xea \xf1",
                                                        [LORE, b"ab k \xf1", b"\xea \xf1 ab"]))
    write(search, "adjoining_capitals", search_input(10, 0x34, 0xff, b"\xce\xd0\xd3\xc6\xc8\xc5|\xc1\xd0\xce\xcd\xdf|"
                                                       b"\xd9\xc8\xd2|\xca\xce\xcb\xdc\xd6\xce",
                                                       [LORE, b"x" * 40 + b"\xf9\xe8\xf2", b"\xc1\xd0\xce\xcd"]))
    # A word said twice, with case and without: the word is a run of non-blanks measured sixteen bytes at a time,
    # so words of punctuation, longer than sixteen bytes and at the end of a line.
    twice = [LORE, b" ab! ab! ", b" x!y x!z ", b" " + b"w" * 20 + b"! " + b"w" * 20 + b"! ", b"\t\xcc\xc5\xd7 \xec\xe5\xf7 ",
             b" \xcc\xc5\xd7 \xec\xe5\xf7 ", b" a\x0ba a\x0ba ", b"x ab ab"]
    write(search, "adjoining_word_twice", search_input(8, 0x34, 0xff, rb" (\S\S*) \1 ", twice))
    write(search, "adjoining_word_twice_caseless", search_input(10, 0x34, 0xff, rb"'(\S\S*) [^']*\1'",
                                                                 twice + [b"'\xcc\xc5\xd7 x \xec\xe5\xf7'"]))
    # The loader: three files into one store with 5-byte blocks, the second read failing 3 bytes before its end.
    sword = b"\xce\xe1\xfa\xe5\xea\xf2 '\xec\xe5\xf7', \xd2\xe8\xef \xef\xf0\xe5\xe4\xec\xe5\xf2\xe0: "
    lines = [sword + b"\xce\xd0\xd3\xc6\xc8\xc5 1", LORE, sword + b"\xca\xce\xcb\xdc\xd6\xce 2",
             b"x" * 200, LORE.replace(b"\xec\xe5\xf7", b"\xc0\xe1")]
    content = b"\r\n".join(lines)
    loader = HERE / "corpus" / "loader"
    write(loader, "three_loads_small_blocks", bytes([4, 2 | (1 << 2) | (3 << 4), 90, 120]) + content)
    write(loader, "one_byte_blocks", bytes([0, 0, 255, 255]) + content + b"\n")
    # Eight names, then one that sorts among them: the key order merges a few newcomers into many held names.
    many = b"\n".join(sword.replace(b"\xec\xe5\xf7", bytes([0x61 + 2 * i])) + b"\xca\xce\xcb\xdc\xd6\xce 1"
                      for i in range(8))
    one = b"\n".join(sword.replace(b"\xec\xe5\xf7", name) + b"\xca\xce\xcb\xdc\xd6\xce 1" for name in (b"f", b"0"))
    write(loader, "few_among_many", bytes([200, 1 | (3 << 2), 255 * len(many) // (len(many) + len(one) + 1), 255]) + many +
          b"\n" + one)

    # The second game's identification as a paste joins it: its fields, an indented bonus list, runs of spaces.
    second = ("Вы узнали следующее: Предмет \"сапоги\", тип : ВОЛШЕБНОЕ ЗЕЛЬЕ Можно обуть.   Можно взять. Вес: 36, "
              "Цена: 7 броня       : 3 Дополнительные свойства :    сила улучшает на 2    ум ухудшает на 1 "
              "Часть набора предметов: а").encode("cp1251")
    write(loader, "second_shape", bytes([200, 0, 255, 255]) + second + b"\n" + second.replace(b"\xf1\xe0", b"x"))

    # The append: one new name «f» pasted into the file of eight (the last byte picks it), no fault.
    append = HERE / "corpus" / "append"
    write(append, "one_among_many", sword.replace(b"\xec\xe5\xf7", b"f") + b"\xce\xd0\xd3\xc6\xc8\xc5 \xc2\xe5\xf1: 1" +
          bytes([0, 0, 0, 7]))
    write(append, "one_before_all", sword.replace(b"\xec\xe5\xf7", b"0") + b"\xce\xd0\xd3\xc6\xc8\xc5 \xc2\xe5\xf1: 1" +
          bytes([0, 0, 0, 7]))
    # The same paste with a link planted at the side file's name (no fault, the failure point 3).
    write(append, "planted_link", sword.replace(b"\xec\xe5\xf7", b"f") + b"\xce\xd0\xd3\xc6\xc8\xc5 \xc2\xe5\xf1: 1" +
          bytes([3, 0, 0, 7]))


if __name__ == "__main__":
    main()
