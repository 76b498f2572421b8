// JPEG reading and writing through libjpeg's release 6b interface, with
// source and destination managers over engine streams.
//
// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the setjmp of the operation. Corrupt-data warnings are treated
// as errors, so a damaged or cut file fails instead of loading as grey.
// The functions that call setjmp hold no object with a destructor.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

// Shared by all JPEG writes and read at the time of each write; png2jpg changes it for the length
// of its call.
S32 GBitmap::sJpegQuality = 90;

namespace {

constexpr U32 c_ioBufferSize = 4096;
constexpr U32 c_maxWriteRows = 4095;

// pub must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and jpegErrorExit
// casts it back to the whole structure.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  const char *operation;
};

// Does not return. The setjmp it jumps to must belong to a function still running, so jump has to
// be set before the first libjpeg call that can fail.
void jpegErrorExit(j_common_ptr cinfo)
{
  ErrorManager *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  char message[JMSG_LENGTH_MAX];
  err->pub.format_message(cinfo, message);
  Con::errorf("%s - %s", err->operation, message);
  longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level)
{
  // Levels of zero and above are trace messages and are dropped.
  if (level < 0) // a warning: the data is damaged
    jpegErrorExit(cinfo);
}

void jpegOutputMessage(j_common_ptr) {}

void setupErrors(ErrorManager &err, const char *operation)
{
  // Must come first: it fills in every handler with libjpeg's defaults, and the default error_exit
  // ends the process. The lines below then replace three of them.
  jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegErrorExit;
  err.pub.emit_message = jpegEmitMessage;
  err.pub.output_message = jpegOutputMessage;
  err.operation = operation;
}

// As with ErrorManager, pub has to stay first for the casts in the callbacks. The buffer lives in
// the structure, so it needs no freeing after a longjmp.
struct SourceManager {
  jpeg_source_mgr pub;
  Stream *stream;
  JOCTET buffer[c_ioBufferSize];
};

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

// Reads up to a whole buffer, so the stream may end up past the end of the JPEG data. An empty
// read raises an error that does not return, hence the result is always TRUE.
boolean sourceFill(j_decompress_ptr cinfo)
{
  SourceManager *src = reinterpret_cast<SourceManager *>(cinfo->src);
  const U32 got = bitmapReadSome(*src->stream, src->buffer, c_ioBufferSize);
  if (got == 0)
    ERREXIT(cinfo, JERR_INPUT_EOF);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

// Skips by reading, without seeking. Skipping 10000 bytes with 1000 buffered uses those, two fills
// of 4096 and 808 bytes of a third. If the data runs out, sourceFill leaves through the error
// jump, so the loop cannot hang.
void sourceSkip(j_decompress_ptr cinfo, long count)
{
  SourceManager *src = reinterpret_cast<SourceManager *>(cinfo->src);
  while (count > 0) {
    if (src->pub.bytes_in_buffer == 0)
      sourceFill(cinfo);
    const long step = count < long(src->pub.bytes_in_buffer) ? count : long(src->pub.bytes_in_buffer);
    src->pub.next_input_byte += step;
    src->pub.bytes_in_buffer -= size_t(step);
    count -= step;
  }
}

struct DestinationManager {
  jpeg_destination_mgr pub;
  Stream *stream;
  JOCTET buffer[c_ioBufferSize];
};

void destinationInit(j_compress_ptr cinfo)
{
  DestinationManager *dst = reinterpret_cast<DestinationManager *>(cinfo->dest);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = c_ioBufferSize;
}

// libjpeg calls this when the buffer is full and expects all of it to be written, whatever
// free_in_buffer says. The pointers are then reset for the next 4096 bytes.
boolean destinationEmpty(j_compress_ptr cinfo)
{
  DestinationManager *dst = reinterpret_cast<DestinationManager *>(cinfo->dest);
  if (!dst->stream->write(c_ioBufferSize, dst->buffer))
    ERREXIT(cinfo, JERR_FILE_WRITE);
  destinationInit(cinfo);
  return TRUE;
}

// Writes the part-filled last buffer; with 4000 bytes free, that is 96 bytes. It runs from
// jpeg_finish_compress, so an aborted write never gets here.
void destinationTerm(j_compress_ptr cinfo)
{
  DestinationManager *dst = reinterpret_cast<DestinationManager *>(cinfo->dest);
  const U32 count = U32(c_ioBufferSize - dst->pub.free_in_buffer);
  if (count && !dst->stream->write(count, dst->buffer))
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

bool jpegReadImage(GBitmap *bitmap, Stream *stream)
{
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  SourceManager src;
  setupErrors(err, "GBitmap::readJPEG");
  cinfo.err = &err.pub;
  // The error path uses only cinfo and bitmap. Plain locals changed after setjmp have no
  // dependable value once longjmp returns here, so do not read any in this block.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    bitmap->deleteImage();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  src.stream = stream;
  src.pub.init_source = sourceInit;
  src.pub.fill_input_buffer = sourceFill;
  src.pub.skip_input_data = sourceSkip;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = sourceTerm;
  // An empty buffer makes libjpeg call sourceFill for its first byte, which is why sourceInit has
  // nothing to do.
  src.pub.bytes_in_buffer = 0;
  src.pub.next_input_byte = nullptr;
  cinfo.src = &src.pub;

  jpeg_read_header(&cinfo, TRUE);
  GBitmap::BitmapFormat format;
  // jpeg_read_header has chosen the output space by now: greyscale stays as it is and YCbCr
  // becomes RGB, while CMYK files end in the error branch.
  if (cinfo.out_color_space == JCS_GRAYSCALE)
    format = GBitmap::FormatAlpha8;
  else if (cinfo.out_color_space == JCS_RGB)
    format = GBitmap::FormatRGB24;
  else {
    Con::errorf("GBitmap::readJPEG - colour space %d is not greyscale or RGB.", int(cinfo.out_color_space));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (!GBitmap::checkReadSize(cinfo.image_width, cinfo.image_height, "GBitmap::readJPEG")) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }

  jpeg_start_decompress(&cinfo);
  bitmap->allocateBitmap(cinfo.output_width, cinfo.output_height, false, format);
  // Each scanline is decoded straight into the bitmap's row, so a differing pixel size would write
  // past it. The error jump also empties the bitmap.
  if (U32(cinfo.output_components) != bitmap->bytesPerPixel)
    ERREXIT(&cinfo, JERR_BAD_J_COLORSPACE);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = bitmap->getAddress(0, cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool jpegWriteImage(const GBitmap *bitmap, Stream *stream)
{
  jpeg_compress_struct cinfo;
  ErrorManager err;
  DestinationManager dst;
  setupErrors(err, "GBitmap::writeJPEG");
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dst.stream = stream;
  dst.pub.init_destination = destinationInit;
  dst.pub.empty_output_buffer = destinationEmpty;
  dst.pub.term_destination = destinationTerm;
  cinfo.dest = &dst.pub;

  cinfo.image_width = bitmap->width;
  cinfo.image_height = bitmap->height;
  cinfo.input_components = int(bitmap->bytesPerPixel);
  cinfo.in_color_space = bitmap->format == GBitmap::FormatRGB24 ? JCS_RGB : JCS_GRAYSCALE;
  // Needs in_color_space set beforehand, and must come before jpeg_set_quality because it resets
  // the quality to libjpeg's own default.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, GBitmap::sJpegQuality, FALSE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but compression only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(bitmap->getAddress(0, cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last bytes through destinationTerm, so a write error can still occur here and make
  // the function return false.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

} // namespace

bool GBitmap::readJPEG(Stream &stream) { return jpegReadImage(this, &stream); }

bool GBitmap::writeJPEG(Stream &stream) const
{
  // RGBA has to be split into colour and alpha first, as png2jpg does. These refusals return false
  // without a console line.
  if (format != FormatRGB24 && format != FormatAlpha8)
    return false;
  if (height > c_maxWriteRows || !bits || width == 0 || height == 0)
    return false;
  return jpegWriteImage(this, &stream);
}
