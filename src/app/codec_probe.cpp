// The codec probe script's text.
#include "app/codec_probe.hpp"

namespace framewell_desktop::app {

namespace {

// The script's length is part of its contract: exactly 1,170 bytes, ending in a line feed. An edit
// must keep it (adjust layout, not behaviour). The leading line feed below is not part of it.
constexpr std::string_view probe_text = R"js(
setTimeout(()=>{
try{
 const v=document.createElement("video"),q=t=>v.canPlayType(t)||"no";
 const l="FWDIAG sab="+typeof SharedArrayBuffer+" iso="+crossOriginIsolated+
  " h264="+q('video/mp4; codecs="avc1.42E01E"')+" aac="+q('audio/mp4; codecs="mp4a.40.2"')+
  " vp9="+q('video/webm; codecs="vp9"')+" av1="+q('video/webm; codecs="av01.0.05M.08"')+
  " webgl2="+!!document.createElement("canvas").getContext("webgl2");
 const s=b=>fetch("http://127.0.0.1:3999/",{method:"POST",mode:"no-cors",body:b}).catch(()=>{});
 document.title=l;s(l);
 const m=window.__FWDIAG_MP4;if(!m)return;
 v.muted=true;v.src=m;
 v.style.cssText="position:fixed;left:0;top:0;width:320px;z-index:99999";
 document.body.appendChild(v);
 let d=false;
 const r=o=>{
  if(d)return;d=true;
  const x=l+" play="+o+" rs="+v.readyState+" w="+v.videoWidth+
   " err="+(v.error?String(v.error.message).slice(0,60):"none");
  document.title=x;s(x);
 };
 v.onerror=()=>r("error");
 v.play().then(()=>setTimeout(()=>r("played"),2000),
  e=>setTimeout(()=>r("rejected:"+e.name+":"+String(e.message).slice(0,50)),2500));
 setTimeout(()=>r("timeout"),9000);
}catch(e){document.title="FWDIAG err "+e}
},6000);
)js";

}  // namespace

std::string_view codec_probe_script() { return probe_text.substr(1); }

}  // namespace framewell_desktop::app
