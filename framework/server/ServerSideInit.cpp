/*
 * Prepares the shared internal-files registry and the compressor from the controller's options:
 * framework files first, then readable variants and precompression when those options ask for
 * them, and finally the compressor is initialised or shut down to match Compression().Enabled().
 */
#include "framework/server/ServerSideInit.h"

#include "framework/server/TIWCompressor.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"

namespace orv {

void InitServerSide(const TIWServerControllerBase& controller) {
  TIWServerInternalFiles& files = TIWServerInternalFiles::Instance();
  files.RegisterFrameworkFiles();
  files.SetUseUncompressedFiles(controller.JavaScriptOptions().UseUncompressedFiles());
  if (controller.JavaScriptOptions().UseUncompressedFiles()) files.RegisterReadableVariants();
  files.SetPreCompressFiles(controller.Compression().PreCompress());
  if (controller.Compression().PreCompress()) files.PreCompress();
  if (controller.Compression().Enabled())
    TIWCompressor::Init(controller.Compression());
  else
    TIWCompressor::Done();
}

}  // namespace orv
