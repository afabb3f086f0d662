/*
 * Yields the words of a text that are worth spell checking, in order, as ranges in UTF-16 units.
 * ICU's word boundaries cut the text into segments; segments of letters are split at white space
 * into pieces, and pieces with digits or inside web and mail addresses are dropped.
 * firstWordAtOrAfter sets the position and the lower bound, and nextWord continues from there, so
 * the former has to be called first. The iterator and the current segment hold the state between
 * calls.
 */
#include "platform/desktop/spell_checker/word_scanner.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

namespace {

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The prefix must be given in lower case, since only the text's letters are folded.
bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool isSpace(std::u16string_view text, size_t index) {
  // Surrogates are never spaces, so a unit test is enough here.
  return u_isUWhiteSpace(text[index]) != 0;
}

}  // namespace

bool isAddress(std::u16string_view chunk) {
  // Opening brackets and quotes before an address: "(see https://...)".
  while (!chunk.empty() && (chunk.front() == u'(' || chunk.front() == u'<' || chunk.front() == u'[' ||
                            chunk.front() == u'"' || chunk.front() == u'\'' || chunk.front() == u'\u201C')) {
    chunk.remove_prefix(1);
  }
  if (chunk.find(u"://") != std::u16string_view::npos) return true;
  if (startsWithIgnoringCase(chunk, u"www.") || startsWithIgnoringCase(chunk, u"mailto:")) return true;
  const size_t at = chunk.find(u'@');
  if (at == std::u16string_view::npos || at == 0) return false;
  const size_t dot = chunk.find(u'.', at + 2);
  return dot != std::u16string_view::npos && dot + 1 < chunk.size() && u_isalnum(chunk[dot + 1]);
}

void WordScanner::BreakIteratorDeleter::operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }

WordScanner::WordScanner(std::u16string_view text, const std::string& locale) : text_(text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU reads the characters in place and keeps no copy, so the text must outlive the scanner.
  breaks_.reset(ubrk_open(UBRK_WORD, locale.c_str(), text_.data(), static_cast<int32_t>(text_.size()), &status));
  if (U_FAILURE(status) || !breaks_) {
    throw foundation::Exception(foundation::kGenericException,
                                std::string("no word boundaries available: ") + u_errorName(status));
  }
}

WordScanner::~WordScanner() = default;

std::optional<WordRange> WordScanner::firstWordAtOrAfter(size_t offset) {
  // Forgets pieces left over from an earlier search; otherwise scanFromCurrent would return those
  // first.
  pieceBegin_ = segmentEnd_ = 0;
  if (offset >= text_.size()) return std::nullopt;
  from_ = offset;
  // Start at the segment that holds the offset: a word cut out of it may still
  // begin at or after the offset.
  ubrk_preceding(breaks_.get(), static_cast<int32_t>(offset) + 1);
  return scanFromCurrent();
}

std::optional<WordRange> WordScanner::nextWord() { return scanFromCurrent(); }

std::optional<WordRange> WordScanner::scanFromCurrent() {
  // The current segment may still hold pieces after the one returned last. Once it is used up, the
  // iterator already stands at its end, ready for the next.
  if (std::optional<WordRange> piece = nextPiece()) return piece;
  int32_t begin = ubrk_current(breaks_.get());
  while (begin != UBRK_DONE) {
    const int32_t end = ubrk_next(breaks_.get());
    if (end == UBRK_DONE) break;
    const int32_t status = ubrk_getRuleStatus(breaks_.get());
    // Rule statuses are ranges, not single values. This one covers letter words and leaves out
    // numbers, punctuation, kana and ideographs.
    if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT) {
      pieceBegin_ = static_cast<size_t>(begin);
      segmentEnd_ = static_cast<size_t>(end);
      if (std::optional<WordRange> piece = nextPiece()) return piece;
    }
    begin = end;
  }
  return std::nullopt;
}

std::optional<WordRange> WordScanner::nextPiece() {
  while (pieceBegin_ < segmentEnd_) {
    size_t begin = pieceBegin_;
    while (begin < segmentEnd_ && isSpace(text_, begin)) ++begin;
    size_t end = begin;
    bool hasLetter = false;
    while (end < segmentEnd_ && !isSpace(text_, end)) {
      UChar32 c;
      size_t next = end;
      // Reads a whole code point, so a letter outside the BMP is recognised and its surrogate pair
      // is not split.
      U16_NEXT(text_.data(), next, segmentEnd_, c);
      hasLetter = hasLetter || u_isUAlphabetic(c);
      end = next;
    }
    // Moved on before the tests below, so a rejected piece is not looked at again.
    pieceBegin_ = end;
    if (begin == end || begin < from_ || !hasLetter || holdsDigit(begin, end) || isInsideAddress(begin, end)) continue;
    return WordRange{begin, end - begin};
  }
  return std::nullopt;
}

bool WordScanner::holdsDigit(size_t begin, size_t end) const {
  size_t i = begin;
  while (i < end) {
    UChar32 c;
    U16_NEXT(text_.data(), i, end, c);
    if (u_isdigit(c)) return true;
  }
  return false;
}

bool WordScanner::isInsideAddress(size_t begin, size_t end) {
  // The words of one address share a chunk, so its verdict is kept and the text is not scanned
  // again for each of them. An empty remembered range does not count as a match.
  if (begin >= chunkBegin_ && end <= chunkEnd_ && chunkEnd_ > chunkBegin_) return chunkIsAddress_;
  // Widens the word to the white space on both sides, because the marks of an address, such as
  // "://" or "@", may lie outside the word itself.
  size_t chunkBegin = begin;
  while (chunkBegin > 0 && !isSpace(text_, chunkBegin - 1)) --chunkBegin;
  size_t chunkEnd = end;
  while (chunkEnd < text_.size() && !isSpace(text_, chunkEnd)) ++chunkEnd;
  chunkBegin_ = chunkBegin;
  chunkEnd_ = chunkEnd;
  chunkIsAddress_ = isAddress(text_.substr(chunkBegin, chunkEnd - chunkBegin));
  return chunkIsAddress_;
}

}  // namespace layer::desktop
