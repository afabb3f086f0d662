#include "morvantik/player/player_handles.h"

namespace layer::player {

layer::jni::HandleTable<layer::mediaplayer::AVPlayer>& playerHandles() {
  // Never destroyed: a Java thread may still call in while the process exits.
  static auto* handles = new layer::jni::HandleTable<layer::mediaplayer::AVPlayer>;
  return *handles;
}

SharedPlayer sharePlayer(layer::mediaplayer::AVPlayer::Ref player) {
  return SharedPlayer(player.release(), layer::mediaplayer::AVPlayer::Releaser{});
}

}  // namespace layer::player
