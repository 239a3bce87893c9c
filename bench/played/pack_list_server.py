# A loopback server of the 30,000-pack list PackListBench serves; writes its port to the file named.
#   pack_list_server.py PORT_FILE
import http.server, socketserver, sys, socket
parts = []
for i in range(30000):
    parts.append('%s{"id":"%s%d","title":"Pack %d","revision":"%064x","size":%d}' % ("," if i else "", "large-" if i < 1000 else "p", i, i, i + 1, 4096 + i))
body = ('{"packs": [' + "".join(parts) + ']}').encode()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        if self.path.startswith("/api/v1/packs"):
            self.send_response(200); self.send_header("Content-Type", "application/json"); self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
        else:
            self.send_response(404); self.send_header("Content-Length", "0"); self.end_headers()
    def log_message(self, *a): sys.stderr.write("req %s\n" % self.path)
class S(socketserver.ThreadingMixIn, http.server.HTTPServer): daemon_threads = True
s = S(("127.0.0.1", 0), H)
open(sys.argv[1], "w").write(str(s.server_address[1]))
s.serve_forever()
