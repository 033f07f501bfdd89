# Sourced by the run and benchmark scripts: starts a private PulseAudio in the folder
# given (its runtime folder), with a null sink "speakers" as the default output and the
# given module as the default input "microphone"; sets $pulse to its process id.
#   start_private_pulse FOLDER [module-sine-source|module-null-source]
start_private_pulse() {
  local folder=$1 microphone=${2:-module-null-source}
  mkdir -p "$folder" && chmod 700 "$folder"
  printf '%s\n' "load-module module-native-protocol-unix" \
    "load-module module-null-sink sink_name=speakers" \
    "load-module $microphone source_name=microphone" \
    "set-default-sink speakers" "set-default-source microphone" >"$folder/default.pa"
  XDG_RUNTIME_DIR=$folder pulseaudio -n --daemonize=no --exit-idle-time=-1 -F "$folder/default.pa" \
    --log-level=error >/dev/null 2>&1 &
  pulse=$!
  for _ in $(seq 50); do XDG_RUNTIME_DIR=$folder pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the private sound server did not start" >&2
  return 1
}

# Stops the server started above and waits until it has left its folder.
stop_private_pulse() {
  [ -n "${pulse:-}" ] || return 0
  kill "$pulse" 2>/dev/null && wait "$pulse" 2>/dev/null
  return 0
}
