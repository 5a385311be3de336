#!/bin/sh
# Builds a small LGPL ffmpeg.exe for 64-bit Windows from Debian's ffmpeg source, into the cache:
# only what Tessaro's inputs and outputs need (AAC in 3GPP/3GPP2 from AVI, FLV, MPEG-PS/ES, VOB,
# MP4/M4A, MP3 and WAV). Prints the folder that holds bin/ffmpeg.exe and the licence texts.
# It decodes every sound codec that FFmpeg decodes by itself, as Debian's ffmpeg does, so that
# a file that converts on Linux converts on Windows too.
#   build-ffmpeg.sh [ship|test]
# "test" adds what the tests under Wine make their media with and look at it with: ffprobe.exe,
# the lavfi test sources (and the raw-picture decoder that encoding their pictures needs), WAV,
# MP4 and DVD MPEG-PS writers. Only "ship" goes to users.
set -eu
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

# FFmpeg ignores unknown component names without a word; `./configure --list-muxers` and
# friends give the real ones (the 3GPP muxers are tgp and tg2).
# The decoders: all of FFmpeg's own sound decoders (those of libavcodec/allcodecs.c less the
# external libraries), none of which needs a GPL or version-3 licence; the patterns also match
# macOS's AudioToolbox decoders (*_at), which configure drops with a warning. The parsers are
# those of sound codecs, which the AVI, WAV and MPEG-PS demuxers use to cut frames.
# Even loudness needs the EBU R128 meter (ebur128) with the metadata printer (ametadata) and the
# null muxer for its measuring pass, whose sound goes through the plain PCM encoder the null
# muxer asks for, and aformat, volume and alimiter for the conversion; all of them are LGPL like
# the rest.
FF_FLAGS="--disable-everything --disable-autodetect --disable-x86asm --disable-doc
--disable-debug --disable-ffplay --disable-ffprobe --disable-network --enable-w32threads
--enable-ffmpeg --enable-avcodec --enable-avformat --enable-avfilter --enable-swresample
--enable-encoder=aac,pcm_s16le
--enable-decoder=pcm_*,adpcm_*,*_dpcm
--enable-decoder=aac,aac_fixed,aac_latm,ac3,ac3_fixed,acelp_kelvin,alac,als,amrnb,amrwb,ape,aptx
--enable-decoder=aptx_hd,atrac1,atrac3,atrac3al,atrac3p,atrac3pal,atrac9,binkaudio_dct
--enable-decoder=binkaudio_rdft,bmv_audio,comfortnoise,cook,dca,dfpwm,dolby_e,dsd_lsbf,dsd_msbf
--enable-decoder=dsd_lsbf_planar,dsd_msbf_planar,dsicinaudio,dss_sp,dst,dvaudio,eac3
--enable-decoder=eightsvx_exp,eightsvx_fib,evrc,fastaudio,ffwavesynth,flac,g723_1,g729,gsm,gsm_ms
--enable-decoder=hca,hcom,iac,ilbc,imc,interplay_acm,mace3,mace6,metasound,mlp,mp1,mp1float,mp2
--enable-decoder=mp2float,mp3float,mp3,mp3adufloat,mp3adu,mp3on4float,mp3on4,mpc7,mpc8,msnsiren
--enable-decoder=nellymoser,on2avc,opus,paf_audio,qcelp,qdm2,qdmc,ra_144,ra_288,ralf,s302m,sbc
--enable-decoder=shorten,sipr,siren,smackaud,sonic,speex,tak,truehd,truespeech,tta,twinvq
--enable-decoder=vmdaudio,vorbis,wavpack,wmalossless,wmapro,wmav1,wmav2,wmavoice,ws_snd1,xma1,xma2
--enable-demuxer=avi,flv,live_flv,mpegps,mpegvideo,mpegts,mov,mp3,wav,aac,ac3
--enable-parser=aac,aac_latm,ac3,mpegaudio,mpegvideo,dca,mpeg4video,h264
--enable-parser=adx,amr,cook,dolby_e,dvaudio,flac,g723_1,g729,gsm,mlp,opus,sbc,sipr,tak,vorbis,xma
--enable-muxer=tgp,tg2,null
--enable-protocol=file,pipe
--enable-filter=aresample,aformat,volume,alimiter,ebur128,ametadata"
FLAVOUR="${1:-ship}"
if [ "$FLAVOUR" = test ]; then
  FF_FLAGS="$FF_FLAGS
--enable-ffprobe --enable-swscale --enable-indev=lavfi
--enable-filter=sine,testsrc,scale,format,aformat,anull,null,aresample,setpts,asetpts,aevalsrc
--enable-encoder=pcm_s16le,pcm_f32le,mpeg4,mpeg2video,ac3,mp2
--enable-demuxer=ffmetadata
--enable-decoder=mpeg4,mpeg2video,mpeg1video,h264,rawvideo
--enable-muxer=wav,mp4,mov,mpeg2dvd,mpeg2vob,mpeg1system,mpeg2video"
fi
KEY=$(flags_key "$FFMPEG_VERSION" "$FF_FLAGS" "$(toolchain_versions)")
FF_DIR="$TESSARO_WIN_CACHE/ffmpeg-$FFMPEG_VERSION-$FLAVOUR-$KEY"
if [ -e "$FF_DIR/done" ]; then
  echo "$FF_DIR"
  exit 0
fi

make_cache_dir
SRC="$TESSARO_WIN_CACHE/src"
mkdir -p "$SRC" "$FF_DIR"
FF_SRC="$SRC/ffmpeg-$FFMPEG_VERSION"
if [ ! -d "$FF_SRC" ]; then
  log "Fetching Debian's ffmpeg source" >&2
  fetch_debian_source ffmpeg "$FFMPEG_VERSION" "$SRC"
  tar -C "$SRC" -xf "$SRC"/ffmpeg_"$FFMPEG_VERSION".orig.tar.xz
fi

log "Building FFmpeg $FFMPEG_VERSION for Windows in $FF_DIR (log: $FF_DIR/build.log)" >&2
start=$(date +%s)
{
  rm -rf "$FF_DIR/build" && mkdir -p "$FF_DIR/build"
  cd "$FF_DIR/build"
  # The decoder patterns are configure's, not the shell's.
  set -f
  # shellcheck disable=SC2086 # FF_FLAGS: one option a word
  "$FF_SRC/configure" --prefix="$FF_DIR" --target-os=mingw32 --arch=x86_64 \
    --enable-cross-compile --cross-prefix="$MINGW-" --pkg-config=false \
    --extra-ldflags=-static $FF_FLAGS
  $NICE make -j"$WIN_JOBS"
  make install
} > "$FF_DIR/build.log" 2>&1 || {
  tail -30 "$FF_DIR/build.log" >&2
  exit 1
}
# The licence that applies to this build (LGPL 2.1 or later, no GPL or version 3 parts) and
# FFmpeg's own notes on it.
cp "$FF_SRC/COPYING.LGPLv2.1" "$FF_SRC/LICENSE.md" "$FF_DIR/"
echo "$(($(date +%s) - start)) s" > "$FF_DIR/done"
log "FFmpeg built in $(cat "$FF_DIR/done")" >&2
echo "$FF_DIR"
