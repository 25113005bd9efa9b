# Builds IWLib.js: the browser library jQuery 3 followed by the masked-input plug-in.
#   cmake -DJQUERY=<dist/jquery.js> -DMASKEDINPUT=<jquery.maskedinput.js> -DOUTPUT=<IWLib.js>
#         -P BuildIWLib.cmake
# jQuery's npm package ships the browser build as dist/jquery.js; in a page it defines
# the globals jQuery and $, which the plug-in after it extends. Both files are taken
# whole; jQuery's licence banner ("/*!") survives the minifier.
file(READ "${JQUERY}" jquery)
string(FIND "${jquery}" "jQuery JavaScript Library v3." banner)
if(banner LESS 0)
  message(FATAL_ERROR "${JQUERY}: no jQuery 3 banner found")
endif()

file(READ "${MASKEDINPUT}" masked)
string(FIND "${masked}" "$.mask" hasMask)
if(hasMask LESS 0)
  message(FATAL_ERROR "${MASKEDINPUT}: not the masked-input plug-in")
endif()

file(WRITE "${OUTPUT}.tmp" "${jquery}\n;\n${masked}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
