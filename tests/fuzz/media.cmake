# FLV files (saved and looped streams) and the tag headers of every audio and video message a peer sends.
parlivo_add_fuzzer(fuzz_media_flv SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/fuzz_flv.cpp LIBS parlivo_flv)
# WAV files the microphone's file source reads.
parlivo_add_fuzzer(fuzz_media_wav SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/fuzz_wav.cpp LIBS parlivo_media)
# Tag bodies through the audio and video decoders (our wrappers around libavcodec and libspeex).
parlivo_add_fuzzer(fuzz_media_decoders SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/fuzz_decoders.cpp LIBS parlivo_media)
