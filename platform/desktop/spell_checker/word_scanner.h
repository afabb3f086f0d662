// Finds the words of a UTF-16 text that a spell checker should look at, with
// ICU's word boundaries. Only runs of letters count: numbers, words holding
// digits ("mp3"), punctuation, ideographs, and every word of a web address or
// an e-mail address are passed over. Offsets are UTF-16 units of the text.
//
// A word never holds white space. ICU's rules join letters across the narrow
// no-break space (U+202F, which French typography puts inside guillemets and
// before "!", "?", ";" and ":"), so "«\u202FBonjour\u202F»" is one ICU
// segment; the scanner cuts such a segment at its spaces and gives "Bonjour".
//
//   WordScanner scanner(text, "en_US");
//   for (auto word = scanner.firstWordAtOrAfter(0); word; word = scanner.nextWord())
//     check(text.substr(word->location, word->length));
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UBreakIterator;

namespace layer::desktop {

struct WordRange {
  size_t location;
  size_t length;
  bool operator==(const WordRange&) const = default;
};

class WordScanner {
 public:
  // The text must outlive the scanner. Throws layer::foundation::Exception
  // when ICU has no word break rules (broken ICU data).
  WordScanner(std::u16string_view text, const std::string& locale);
  ~WordScanner();
  WordScanner(const WordScanner&) = delete;
  WordScanner& operator=(const WordScanner&) = delete;

  // The first word that starts at or after `offset` (a word that starts
  // before it and runs across it does not count).
  std::optional<WordRange> firstWordAtOrAfter(size_t offset);
  // The word after the one last returned.
  std::optional<WordRange> nextWord();

 private:
  std::optional<WordRange> scanFromCurrent();
  // The next word of the segment [pieceBegin_, segmentEnd_) cut at its spaces.
  std::optional<WordRange> nextPiece();
  bool isInsideAddress(size_t begin, size_t end);
  bool holdsDigit(size_t begin, size_t end) const;

  struct BreakIteratorDeleter {
    void operator()(UBreakIterator* iterator) const noexcept;
  };

  std::u16string_view text_;
  std::unique_ptr<UBreakIterator, BreakIteratorDeleter> breaks_;
  // Words start at or after this offset.
  size_t from_ = 0;
  // The rest of the current letter segment, not yet given out.
  size_t pieceBegin_ = 0;
  size_t segmentEnd_ = 0;
  // The whitespace-delimited chunk last tested for being an address.
  size_t chunkBegin_ = 0;
  size_t chunkEnd_ = 0;
  bool chunkIsAddress_ = false;
};

// True when a whitespace-free chunk of text is a web or e-mail address:
// "https://x.org/a", "www.x.org", "mailto:a@b", "a.b@c.org" (surrounding
// brackets, quotes and punctuation allowed).
bool isAddress(std::u16string_view chunk);

}  // namespace layer::desktop
