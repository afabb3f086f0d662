#include "platform/desktop/spell_checker/hunspell_dictionary.h"

#include <hunspell/hunspell.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "common/unicode/utf.h"
#include "platform/desktop/spell_checker/internal/writer_preferring_mutex.h"
#include "platform/desktop/spell_checker/word_form.h"
#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

namespace {

// Hunspell's names for encodings that ICU knows under another name; the rest
// (ISO8859-n, KOI8-R, KOI8-U, UTF-8) ICU matches itself, ignoring case and
// punctuation.
std::string icuEncodingName(std::string hunspellName) {
  static const std::map<std::string, std::string> kAliases = {
      {"microsoft-cp1251", "windows-1251"}, {"TIS620-2533", "TIS-620"}, {"ISCII-DEVANAGARI", "x-iscii-de"}};
  auto alias = kAliases.find(hunspellName);
  return alias != kAliases.end() ? alias->second : hunspellName;
}

bool isUtf8(const std::string& encoding) { return ucnv_compareNames(encoding.c_str(), "UTF-8") == 0; }

// Creating and destroying Hunspell objects is serialised across the process:
// a UTF-8 dictionary shares Hunspell's process-wide case table, which every
// creation and destruction counts without a lock of its own.
std::mutex& hunspellLifecycleMutex() {
  static std::mutex mutex;
  return mutex;
}

// Checks share it, suggestions hold it alone (see the header).
internal::WriterPreferringMutex& hunspellCallGate() {
  static internal::WriterPreferringMutex gate;
  return gate;
}

struct HunspellDeleter {
  void operator()(Hunhandle* handle) const noexcept {
    std::lock_guard lock(hunspellLifecycleMutex());
    Hunspell_destroy(handle);
  }
};
struct ConverterDeleter {
  void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};

}  // namespace

// One loaded copy of the dictionary and its converter: one thread at a time.
struct HunspellDictionary::Engine {
  explicit Engine(const DictionaryFiles& files) {
    {
      std::lock_guard lock(hunspellLifecycleMutex());
      hunspell.reset(Hunspell_create(files.affixPath.c_str(), files.dictionaryPath.c_str()));
    }
    if (!hunspell)
      throw foundation::Exception(foundation::kGenericException, "cannot load the dictionary " + files.name);
    const char* encoding = Hunspell_get_dic_encoding(hunspell.get());
    const std::string encodingName = encoding != nullptr ? encoding : "ISO8859-1";  // Hunspell's own default
    if (isUtf8(encodingName)) return;

    UErrorCode status = U_ZERO_ERROR;
    converter.reset(ucnv_open(icuEncodingName(encodingName).c_str(), &status));
    if (U_FAILURE(status) || !converter) {
      throw foundation::Exception(foundation::kGenericException,
                                  "the dictionary " + files.name + " uses the unknown encoding " + encodingName);
    }
    // A character the dictionary's set lacks must fail the conversion, not turn
    // into a substitute that could match some other word.
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }

  std::optional<std::string> encode(std::u16string_view word) {
    if (!converter) return unicode::utf16ToUtf8(word);
    ucnv_resetFromUnicode(converter.get());
    std::string bytes(
        word.size() * static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(1, ucnv_getMaxCharSize(converter.get()))),
        '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                            word.data(), static_cast<int32_t>(word.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    bytes.resize(static_cast<size_t>(written));
    return bytes;
  }

  std::u16string decode(std::string_view bytes) {
    if (!converter) return unicode::utf8ToUtf16(bytes);
    ucnv_resetToUnicode(converter.get());
    std::u16string units(bytes.size() * 2 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                          bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return {};
    units.resize(static_cast<size_t>(written));
    return units;
  }

  std::unique_ptr<Hunhandle, HunspellDeleter> hunspell;
  // Null for UTF-8 dictionaries, which need no converter.
  std::unique_ptr<UConverter, ConverterDeleter> converter;
};

size_t HunspellDictionary::defaultMaxEngines() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

HunspellDictionary::HunspellDictionary(const DictionaryFiles& files, size_t maxEngines)
    : files_(files), maxEngines_(std::max<size_t>(maxEngines, 1)) {
  // Hunspell prints a warning and builds an empty dictionary for missing files.
  std::error_code error;
  if (!std::filesystem::is_regular_file(files.affixPath, error) ||
      !std::filesystem::is_regular_file(files.dictionaryPath, error)) {
    throw foundation::Exception(foundation::kInvalidArgumentException, "no dictionary files for " + files.name);
  }
  engines_.push_back(std::make_unique<Engine>(files_));
  idle_.push_back(engines_.back().get());
}

HunspellDictionary::~HunspellDictionary() = default;

HunspellDictionary::Lease HunspellDictionary::lease() {
  hunspellCallGate().lock_shared();
  try {
    return Lease(this, takeEngine());
  } catch (...) {
    hunspellCallGate().unlock_shared();
    throw;
  }
}

HunspellDictionary::Engine* HunspellDictionary::takeEngine() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      Engine* engine = idle_.back();
      idle_.pop_back();
      return engine;
    }
    if (engines_.size() + loading_ < maxEngines_) {
      ++loading_;
      lock.unlock();
      std::unique_ptr<Engine> loaded;
      try {
        loaded = std::make_unique<Engine>(files_);
      } catch (...) {
        // The files changed or memory ran out: the engines there are will do.
      }
      lock.lock();
      --loading_;
      if (loaded) {
        engines_.push_back(std::move(loaded));
        return engines_.back().get();
      }
      maxEngines_ = engines_.size() + loading_;
      continue;
    }
    engineReturned_.wait(lock);
  }
}

void HunspellDictionary::giveBack(Engine* engine) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(engine);
  }
  engineReturned_.notify_one();
}

size_t HunspellDictionary::engineCount() {
  std::lock_guard lock(mutex_);
  return engines_.size();
}

HunspellDictionary::Lease::~Lease() {
  if (engine_ == nullptr) return;
  owner_->giveBack(engine_);
  hunspellCallGate().unlock_shared();
}

bool HunspellDictionary::Lease::spell(std::u16string_view word) {
  if (word.empty() || word.size() > kMaxWordUnits) return false;
  std::optional<std::string> encoded =
      isDictionaryForm(word) ? engine_->encode(word) : engine_->encode(dictionaryForm(word));
  return encoded && Hunspell_spell(engine_->hunspell.get(), encoded->c_str()) != 0;
}

std::vector<std::u16string> HunspellDictionary::suggest(std::u16string_view word) {
  std::vector<std::u16string> suggestions;
  if (word.empty() || word.size() > kMaxWordUnits) return suggestions;
  std::unique_lock alone(hunspellCallGate());
  // No lease holds an engine now, so one is idle.
  auto giveBackEngine = [this](Engine* engine) { giveBack(engine); };
  std::unique_ptr<Engine, decltype(giveBackEngine)> engine(takeEngine(), giveBackEngine);
  std::optional<std::string> encoded = engine->encode(dictionaryForm(word));
  if (!encoded) return suggestions;
  char** list = nullptr;
  const int count = Hunspell_suggest(engine->hunspell.get(), &list, encoded->c_str());
  auto freeList = [&](char*** owned) { Hunspell_free_list(engine->hunspell.get(), owned, count); };
  std::unique_ptr<char**, decltype(freeList)> ownedList(list != nullptr ? &list : nullptr, freeList);
  for (int i = 0; i < count; ++i) {
    std::u16string suggestion = engine->decode(list[i]);
    if (!suggestion.empty()) suggestions.push_back(std::move(suggestion));
  }
  return suggestions;
}

}  // namespace layer::desktop
