# The master server of the "master-query" case: binds a UDP port on
# 127.0.0.1, starts the game (the arguments after the first) with that port
# as its last argument, and prints what the game's list request asks for:
#   M: game <game type> mission <mission type> players <min> <max>
# Then it ends the game it started (SIGTERM) and waits for it.
import socket
import subprocess
import sys

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
sock.settimeout(60)
game = subprocess.Popen(sys.argv[1:] + [str(sock.getsockname()[1])], stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
try:
    ask, _ = sock.recvfrom(2048)
    game_type = ask[8:8 + ask[7]].decode("latin-1")
    at = 8 + ask[7]
    mission = ask[at + 1:at + 1 + ask[at]].decode("latin-1")
    after = at + 1 + ask[at]
    print("M: type %d game %s mission %s players %d %d" % (ask[0], game_type, mission, ask[after], ask[after + 1]))
except (socket.timeout, IndexError) as e:
    print("M: no list request (%s)" % e)
game.terminate()
out, _ = game.communicate(timeout=60)
sys.stdout.write(out.decode("latin-1"))
print("M: game ended")
