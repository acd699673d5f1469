/*
 * Streams an XML message file through the expat parser in 512-byte reads, turning each S element
 * into one key and text pair added to the target table. Load resets the parse state, registers the
 * three static callbacks with this object as user data, and feeds chunks until the last one or an
 * error. OnStart captures the key and clears the text at wrappers, and DEBUG and UNIX set skip_.
 * OnText appends character data only inside a message, and OnEnd stores the pair unless a loss
 * flag is set.
 */
#include "common/messages/msg_xml_source.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr size_t kChunk = 512;

bool Named(const char* name, const char* wanted) {
  return std::strcmp(name, wanted) == 0;
}

// False when the characters could not all be appended. The flag of `s` says
// only that something failed once; the length says whether this did.
bool AppendBytes(SafeString& s, const char* bytes, size_t n) {
  // The piece is built first, so that its own failure is told apart from a failure while
  // appending.
  SafeString piece(bytes, n);
  if (piece.Failed()) return false;
  size_t before = s.Length();
  s.Append(piece);
  // For example, with s at 3 characters and n of 4, only a length of 7 means every byte arrived.
  return s.Length() == before + n;
}

}  // namespace

MsgXmlSource::MsgXmlSource(const SafeString& path) {
  path_.Assign(path);
}

MsgXmlSource* MsgXmlSourceNew(const SafeString& path) noexcept {
  auto* source = new (std::nothrow) MsgXmlSource(path);
  if (source != nullptr && source->path_.Failed()) {
    delete source;
    return nullptr;
  }
  return source;
}

void MsgXmlSource::OnStart(void* self, const char* name, const char** attributes) {
  auto* source = static_cast<MsgXmlSource*>(self);
  if (Named(name, "S")) {
    // Attributes come as name, value pairs; the first value is the key.
    const char* key = attributes[0] != nullptr ? attributes[1] : "";
    source->key_.Clear();
    source->key_lost_ = !AppendBytes(source->key_, key, std::strlen(key));
    source->in_message_ = true;
    return;
  }
  // The start of any wrapper clears text already gathered, so text before it is dropped.
  bool ignored = Named(name, "DEBUG") || Named(name, "UNIX");
  if (ignored || Named(name, "STANDARD") || Named(name, "WIN32")) {
    source->text_.Clear();
    source->text_lost_ = false;
  }
  if (ignored) source->skip_ = true;
}

void MsgXmlSource::OnEnd(void* self, const char*) {
  auto* source = static_cast<MsgXmlSource*>(self);
  // The first end tag after an ignored wrapper opens only clears skip_, whichever element it
  // closes.
  if (source->skip_) {
    source->skip_ = false;
    return;
  }
  source->in_message_ = false;
  // Every other end tag, the root's included, stores the current pair, which is why stray end tags
  // add empty pairs.
  if (!source->key_lost_ && !source->text_lost_) source->target_->Add(source->key_, source->text_);
  source->key_.Clear();
  source->text_.Clear();
  source->key_lost_ = source->text_lost_ = false;
}

void MsgXmlSource::OnText(void* self, const char* text, int length) {
  auto* source = static_cast<MsgXmlSource*>(self);
  // Character data outside a message, such as between S elements, is dropped.
  if (length == 0 || !source->in_message_ || source->skip_) return;
  if (!AppendBytes(source->text_, text, static_cast<size_t>(length))) source->text_lost_ = true;
}

void MsgXmlSource::Load(MsgTable& table) {
  if (path_.IsEmpty()) return;
  std::FILE* file = std::fopen(path_.CStr(), "r");
  if (file == nullptr) return;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    std::fclose(file);
    return;
  }
  target_ = &table;
  in_message_ = false;
  skip_ = false;
  key_lost_ = text_lost_ = false;
  key_.Clear();
  text_.Clear();
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);

  char chunk[kChunk];
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, file);
    // A short read marks the last chunk. A file of exactly 512 bytes takes a second read of 0
    // bytes, which is passed as the final empty chunk.
    bool final = got < sizeof chunk;
    // A parse error stops the reading, and the pairs already added stay in the table.
    if (XML_Parse(parser, chunk, static_cast<int>(got), final) != XML_STATUS_OK || final) break;
  }
  XML_ParserFree(parser);
  std::fclose(file);
  // After the load, target_ no longer points at the caller's table.
  target_ = nullptr;
}
