// The players behind AVPlayer's handles. A handle is a number that is never
// used twice, not the player's address: a call racing close on another thread
// keeps the player alive until it returns, and a call with a closed handle
// finds no player and acts as for the zero handle.
#pragma once

#include <memory>

#include "common/jni/handle_table.h"
#include "platform/mediaplayer/av_foundation/av_player.h"

namespace layer::player {

using SharedPlayer = std::shared_ptr<layer::mediaplayer::AVPlayer>;

// Process-wide; lives until exit.
layer::jni::HandleTable<layer::mediaplayer::AVPlayer>& playerHandles();

// A player shared by the table and the calls in flight; the platform reference
// it carries is given back when the last of them lets go.
SharedPlayer sharePlayer(layer::mediaplayer::AVPlayer::Ref player);

}  // namespace layer::player
