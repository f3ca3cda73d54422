# Writes the built-in word list as C++: the lines of WORDS made only of lower-case letters
# a-z, 3 to 12 of them (so no capitalised names, no possessives), sorted, each once.
# cmake -DWORDS=/usr/share/dict/american-english -DOUTPUT=builtin_words.cpp -P make_words.cmake
# file(STRINGS) cuts lines longer than LENGTH_MAXIMUM into pieces, and, without UTF-8, cuts
# words at their accented letters: so the length is in the expression.
file(STRINGS "${WORDS}" words ENCODING UTF-8
     REGEX "^[a-z][a-z][a-z][a-z]?[a-z]?[a-z]?[a-z]?[a-z]?[a-z]?[a-z]?[a-z]?[a-z]?$")
list(REMOVE_DUPLICATES words)
list(SORT words)
list(LENGTH words count)
if(count LESS 1000)
  message(FATAL_ERROR "${WORDS} holds only ${count} words of 3 to 12 letters a-z")
endif()
list(JOIN words "\",\n\"" body)
file(WRITE "${OUTPUT}.new"
  "// Made at build time from ${WORDS_NAME}: ${count} words. Do not edit.\n"
  "namespace vellinor::names {\n"
  "extern const char* const kBuiltinWordList[];\n"
  "extern const unsigned kBuiltinWordCount;\n"
  "const char* const kBuiltinWordList[] = {\n\"${body}\"};\n"
  "const unsigned kBuiltinWordCount = ${count};\n"
  "} // namespace vellinor::names\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
