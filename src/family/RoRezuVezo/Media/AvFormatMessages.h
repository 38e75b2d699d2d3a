// libavformat's log (av_log of its demuxers and decoders) goes to the
// runtime log under "libavformat" instead of standard error: errors and
// warnings as warnings; lighter messages, and a copy on standard error in
// libavformat's own form, only where KVTHUMB_DEBUG asks for them.
#pragma once

namespace RoRezuVezo {

// Installs the log callback once per process; later calls do nothing. The
// callback is libavutil's process-wide one: whoever sets it last is called
// (GStreamer's libav elements set their own, which feeds GStreamer's debug
// log).
void RouteAvFormatMessages();

}  // namespace RoRezuVezo
