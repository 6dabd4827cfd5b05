// Vorlane web capture: the popup asks the service worker to capture the
// visible part of the current tab and shows how the capture fared.
'use strict';

const TEXTS = {
  'en': { title: 'Capture to Vorlane', capture: 'Capture visible area' },
  'zh-Hans': { title: '截取到 Vorlane', capture: '截取可见区域' },
  'zh-Hant': { title: '擷取到 Vorlane', capture: '擷取可見區域' },
  'ja': { title: 'Vorlane にキャプチャ', capture: '表示範囲をキャプチャ' },
  'ko': { title: 'Vorlane으로 캡처', capture: '보이는 영역 캡처' }
};

// The same choice as the service worker's: the first of the browser's preferred
// languages that is one of the five, then its display language, else English.
function interfaceLanguage() {
  const preferred = [...(navigator.languages || []), chrome.i18n.getUILanguage()];
  for (const tag of preferred) {
    if (typeof tag !== 'string') continue;
    if (tag.startsWith('zh')) {
      return /Hant|TW|HK|MO/i.test(tag) ? 'zh-Hant' : 'zh-Hans';
    }
    for (const code of ['ja', 'ko', 'en']) {
      if (tag.startsWith(code)) return code;
    }
  }
  return 'en';
}

const language = interfaceLanguage();
const texts = TEXTS[language];
const button = document.getElementById('capture');
const statusLine = document.getElementById('status');

document.documentElement.lang = language;
document.title = texts.title;
document.getElementById('title').textContent = texts.title;
button.textContent = texts.capture;

function show(status) {
  if (!status) return;
  statusLine.textContent = status.text || '';
  statusLine.dataset.state = status.state;
  button.disabled = status.state === 'working';
}

chrome.runtime.onMessage.addListener((message) => {
  if (message && message.type === 'vorlane.status') show(message.status);
});

button.addEventListener('click', () => {
  button.disabled = true;
  chrome.runtime.sendMessage({ type: 'vorlane.capture' })
    .then((answer) => show(answer && answer.status))
    .catch(() => { button.disabled = false; });
});

chrome.runtime.sendMessage({ type: 'vorlane.currentStatus' })
  .then((answer) => {
    // An old result from an earlier capture is not news; only a running one is.
    if (answer && answer.status && answer.status.state === 'working') show(answer.status);
  })
  .catch(() => {});
