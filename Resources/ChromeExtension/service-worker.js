// Vorlane web capture: keeps one connection to the Vorlane host, captures the
// visible part of the active tab and sends it to the host as a PNG in chunks.
'use strict';

const HOST_NAME = 'local.dovrik.vorlane.webcapture';

// Base64 characters per chunk. A multiple of 4, so each chunk decodes on its
// own; 393,216 decoded bytes keep every frame far below the host's limits
// (750,000 decoded bytes per chunk, 1,000,000 bytes per frame).
const CHUNK_CHARACTERS = 524288;

// A host that is missing or keeps failing is retried with growing pauses,
// so a broken installation does not start a process every few seconds.
const RECONNECT_FIRST_MS = 5000;
const RECONNECT_LONGEST_MS = 300000;
const BADGE_CLEAR_MS = 8000;

const TEXTS = {
  'en': {
    title: 'Capture to Vorlane',
    capturing: 'Capturing the visible area…',
    sending: 'Sending to Vorlane…',
    accepted: 'Vorlane received the capture ({1} × {2} pixels).',
    rejected: 'Vorlane did not accept the capture: {1}',
    cancelled: 'The capture was cancelled.',
    captureFailed: 'The page could not be captured: {1}',
    noTab: 'There is no tab to capture.',
    noHost: 'Vorlane is not reachable. Start Vorlane once so that it can install its browser helper.',
    disconnected: 'The connection to Vorlane ended before the capture was answered.'
  },
  'zh-Hans': {
    title: '截取到 Vorlane',
    capturing: '正在截取可见区域…',
    sending: '正在发送到 Vorlane…',
    accepted: 'Vorlane 已收到截图（{1} × {2} 像素）。',
    rejected: 'Vorlane 未接受截图：{1}',
    cancelled: '截图已取消。',
    captureFailed: '无法截取此网页：{1}',
    noTab: '没有可截取的标签页。',
    noHost: '无法连接 Vorlane。请先启动一次 Vorlane，以便安装浏览器辅助程序。',
    disconnected: '与 Vorlane 的连接在截图得到回应前已断开。'
  },
  'zh-Hant': {
    title: '擷取到 Vorlane',
    capturing: '正在擷取可見區域…',
    sending: '正在傳送到 Vorlane…',
    accepted: 'Vorlane 已收到截圖（{1} × {2} 像素）。',
    rejected: 'Vorlane 未接受截圖：{1}',
    cancelled: '截圖已取消。',
    captureFailed: '無法擷取此網頁：{1}',
    noTab: '沒有可擷取的分頁。',
    noHost: '無法連線 Vorlane。請先啟動一次 Vorlane，以便安裝瀏覽器輔助程式。',
    disconnected: '與 Vorlane 的連線在截圖得到回應前已中斷。'
  },
  'ja': {
    title: 'Vorlane にキャプチャ',
    capturing: '表示範囲をキャプチャしています…',
    sending: 'Vorlane に送信しています…',
    accepted: 'Vorlane がキャプチャを受け取りました（{1} × {2} ピクセル）。',
    rejected: 'Vorlane はキャプチャを受け付けませんでした：{1}',
    cancelled: 'キャプチャはキャンセルされました。',
    captureFailed: 'このページをキャプチャできませんでした：{1}',
    noTab: 'キャプチャできるタブがありません。',
    noHost: 'Vorlane に接続できません。ブラウザ用ヘルパーをインストールするため、Vorlane を一度起動してください。',
    disconnected: 'キャプチャへの応答の前に Vorlane との接続が切れました。'
  },
  'ko': {
    title: 'Vorlane으로 캡처',
    capturing: '보이는 영역을 캡처하는 중…',
    sending: 'Vorlane으로 보내는 중…',
    accepted: 'Vorlane이 캡처를 받았습니다({1} × {2} 픽셀).',
    rejected: 'Vorlane이 캡처를 받지 않았습니다: {1}',
    cancelled: '캡처가 취소되었습니다.',
    captureFailed: '이 페이지를 캡처할 수 없습니다: {1}',
    noTab: '캡처할 탭이 없습니다.',
    noHost: 'Vorlane에 연결할 수 없습니다. 브라우저 도우미를 설치하도록 Vorlane을 한 번 실행하세요.',
    disconnected: '캡처에 대한 응답 전에 Vorlane과의 연결이 끊어졌습니다.'
  }
};

// The same choice the application makes: the first of the browser's preferred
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

const LANGUAGE = interfaceLanguage();

function text(name, ...values) {
  const template = TEXTS[LANGUAGE][name] || TEXTS.en[name];
  return template.replace(/\{(\d+)\}/g, (whole, number) => {
    const value = values[Number(number) - 1];
    return value === undefined ? whole : String(value);
  });
}

let port = null;
let reconnectTimer = null;
let reconnectDelay = RECONNECT_FIRST_MS;
let badgeTimer = null;
// requestID -> { cancelled, answered }
const transfers = new Map();
// Chunks already on their way when the host refuses a transfer are refused
// again one by one; only the first answer of a request is shown.
const answered = new Set();
const ANSWERS_REMEMBERED = 64;

function markAnswered(requestID) {
  answered.add(requestID);
  if (answered.size > ANSWERS_REMEMBERED) {
    answered.delete(answered.values().next().value);
  }
}
let status = { state: 'idle', text: '' };

function showStatus(state, message) {
  status = { state, text: message };
  chrome.action.setTitle({ title: message ? `Vorlane — ${message}` : text('title') });
  const badges = {
    accepted: { text: '✓', color: '#2f8a4c' },
    rejected: { text: '!', color: '#c4362d' },
    error: { text: '!', color: '#c4362d' },
    working: { text: '…', color: '#5a6b7a' }
  };
  const badge = badges[state];
  clearTimeout(badgeTimer);
  chrome.action.setBadgeText({ text: badge ? badge.text : '' });
  if (badge) {
    chrome.action.setBadgeBackgroundColor({ color: badge.color });
    if (state !== 'working') {
      badgeTimer = setTimeout(() => chrome.action.setBadgeText({ text: '' }), BADGE_CLEAR_MS);
    }
  }
  // The popup may be closed; then nobody listens and the promise is refused.
  chrome.runtime.sendMessage({ type: 'vorlane.status', status }).catch(() => {});
}

function scheduleReconnect() {
  if (reconnectTimer !== null) return;
  reconnectTimer = setTimeout(() => {
    reconnectTimer = null;
    connect();
  }, reconnectDelay);
  reconnectDelay = Math.min(reconnectDelay * 2, RECONNECT_LONGEST_MS);
}

function connect() {
  if (port) return port;
  let opened;
  try {
    opened = chrome.runtime.connectNative(HOST_NAME);
  } catch (error) {
    scheduleReconnect();
    return null;
  }
  port = opened;
  opened.onMessage.addListener((message) => {
    reconnectDelay = RECONNECT_FIRST_MS;
    handleHostMessage(message);
  });
  opened.onDisconnect.addListener(() => {
    // Reading lastError marks it as handled.
    void chrome.runtime.lastError;
    if (port === opened) port = null;
    let unanswered = false;
    for (const transfer of transfers.values()) {
      transfer.cancelled = true;
      if (!transfer.answered) unanswered = true;
    }
    transfers.clear();
    if (unanswered) showStatus('error', text('disconnected'));
    scheduleReconnect();
  });
  return opened;
}

function post(target, message) {
  try {
    target.postMessage(message);
    return true;
  } catch (error) {
    return false;
  }
}

function isRequestID(value) {
  return typeof value === 'string' &&
    /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/.test(value);
}

function handleHostMessage(message) {
  if (!message || typeof message !== 'object' || !isRequestID(message.requestID)) return;
  const requestID = message.requestID;
  const transfer = transfers.get(requestID);
  switch (message.type) {
    case 'captureRequest':
      if (!transfer && !answered.has(requestID)) captureAndSend(requestID);
      break;
    case 'cancelRequest':
      // The host has already refused the transfer; only stop sending it.
      if (transfer) {
        transfer.cancelled = true;
        transfers.delete(requestID);
        if (!answered.has(requestID)) {
          markAnswered(requestID);
          showStatus('rejected', text('cancelled'));
        }
      }
      break;
    case 'accepted':
      if (answered.has(requestID)) break;
      markAnswered(requestID);
      transfers.delete(requestID);
      showStatus('accepted', text('accepted', message.width, message.height));
      break;
    case 'rejected':
      if (transfer) {
        transfer.cancelled = true;
        transfer.answered = true;
      }
      transfers.delete(requestID);
      if (answered.has(requestID)) break;
      markAnswered(requestID);
      showStatus('rejected', text('rejected', typeof message.error === 'string' ? message.error : ''));
      break;
    default:
      break;
  }
}

// Decoded size of unpadded-or-padded Base64 text.
function decodedLength(base64) {
  let padding = 0;
  if (base64.endsWith('==')) padding = 2;
  else if (base64.endsWith('=')) padding = 1;
  return (base64.length / 4) * 3 - padding;
}

// Width and height from the PNG header: 8 signature bytes, then the IHDR chunk
// whose data starts with the two big-endian sizes at byte 16.
function pngSize(base64) {
  const head = atob(base64.slice(0, 32));
  const word = (offset) =>
    ((head.charCodeAt(offset) << 24) >>> 0) + (head.charCodeAt(offset + 1) << 16) +
    (head.charCodeAt(offset + 2) << 8) + head.charCodeAt(offset + 3);
  return { width: word(16), height: word(20) };
}

async function captureVisibleArea() {
  const [tab] = await chrome.tabs.query({ active: true, lastFocusedWindow: true });
  if (!tab) throw new Error(text('noTab'));
  const dataURL = await chrome.tabs.captureVisibleTab(tab.windowId, { format: 'png' });
  const comma = dataURL.indexOf(',');
  if (comma < 0) throw new Error(text('noTab'));
  return dataURL.slice(comma + 1);
}

// Lets messages of the host (a cancel, a refusal) arrive between two chunks.
function nextTurn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

async function captureAndSend(requestID) {
  const target = connect();
  if (!target) {
    showStatus('error', text('noHost'));
    return;
  }
  const transfer = { cancelled: false, answered: false };
  transfers.set(requestID, transfer);
  showStatus('working', text('capturing'));

  let base64;
  try {
    base64 = await captureVisibleArea();
  } catch (error) {
    const message = text('captureFailed', error && error.message ? error.message : String(error));
    transfers.delete(requestID);
    if (!post(target, { type: 'captureError', requestID, error: message })) {
      showStatus('error', message);
    }
    return;
  }

  const totalBytes = decodedLength(base64);
  const { width, height } = pngSize(base64);
  const stillOpen = () => !transfer.cancelled && port === target;
  if (!stillOpen()) return;
  showStatus('working', text('sending'));
  if (!post(target, { type: 'captureStart', requestID, totalBytes, width, height })) return;
  for (let index = 0, offset = 0; offset < base64.length; index += 1, offset += CHUNK_CHARACTERS) {
    await nextTurn();
    if (!stillOpen()) return;
    const data = base64.slice(offset, offset + CHUNK_CHARACTERS);
    if (!post(target, { type: 'captureChunk', requestID, index, data })) return;
  }
  await nextTurn();
  if (!stillOpen()) return;
  post(target, { type: 'captureEnd', requestID, totalBytes, width, height });
}

chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || sender.id !== chrome.runtime.id) return false;
  if (message.type === 'vorlane.capture') {
    captureAndSend(crypto.randomUUID());
    sendResponse({ status });
    return false;
  }
  if (message.type === 'vorlane.currentStatus') {
    sendResponse({ status });
    return false;
  }
  return false;
});

chrome.runtime.onStartup.addListener(() => connect());
chrome.runtime.onInstalled.addListener(() => connect());
chrome.action.setTitle({ title: text('title') });
connect();
