// FFmpeg objects owned by std::unique_ptr, each with its free function as
// deleter, so every early return frees what was made. Only src/import
// includes this (and FFmpeg).
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kelvaro::import {

// AV_TIME_BASE_Q without its C compound literal.
inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

struct FormatCloser {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct ResamplerFreer {
  void operator()(SwrContext* p) const { swr_free(&p); }
};
struct GraphFreer {
  void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};
// A custom I/O context and its buffer (which FFmpeg may have replaced).
struct IoContextFreer {
  void operator()(AVIOContext* p) const {
    av_freep(&p->buffer);
    avio_context_free(&p);
  }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFreer>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFreer>;

// A new frame or packet; throws std::bad_alloc when there is no memory.
FramePtr newFrame();
PacketPtr newPacket();

// FFmpeg's text for an error code.
std::string errorText(int code);

}  // namespace kelvaro::import
